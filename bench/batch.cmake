# The batch benchmarks drive the program in a pseudo-terminal: stamping 200 small archives
# (batch_bench), and the batch at folder scale, 1,000 archives in a folder of 10,000 and 100
# in folders of 100 to 10,000 (batch_scale_bench); both against a loop of zip -u -j and sync
# per archive, and per archive against the floor of one update (floor.h).
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
function(quillet_batch_bench name cache)
  add_executable(${name} ${name}.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/harness/pty_session.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(${name} PRIVATE quillet_forms PkgConfig::LIBZIP PkgConfig::VTERM util)
  target_compile_definitions(${name} PRIVATE QUILLET_BINARY="${CMAKE_BINARY_DIR}/quillet"
    QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/${cache}"
    QUILLET_FLOOR_NOTHING="$<TARGET_FILE:floor_nothing>")
  add_dependencies(${name} quillet tools floor_nothing)
endfunction()
if(VTERM_FOUND)
  quillet_batch_bench(batch_bench batch)
  quillet_batch_bench(batch_scale_bench batch-scale)
endif()
