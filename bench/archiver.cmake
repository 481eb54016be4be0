add_executable(archiver_bench archiver_bench.cpp)
target_link_libraries(archiver_bench PRIVATE PkgConfig::LIBZIP)
target_compile_definitions(archiver_bench PRIVATE
  QUILLET_PKZIP_EXE="$<TARGET_FILE:quillet_pkzip_exe>"
  QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/archiver")
add_dependencies(archiver_bench tools)
