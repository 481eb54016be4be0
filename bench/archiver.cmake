# The archiver's benchmarks: its update against zip by archive size and entry count
# (archiver_bench), and its two routes, against zip with a sync and against a reference build
# (archiver_routes_bench). Both share the cache of archives.
foreach(name archiver_bench archiver_routes_bench)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE PkgConfig::LIBZIP)
  target_compile_definitions(${name} PRIVATE
    QUILLET_PKZIP_EXE="$<TARGET_FILE:quillet_pkzip_exe>"
    QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/archiver")
  add_dependencies(${name} tools)
endforeach()
