# Stamping 200 small archives through the program in a pseudo-terminal, against a loop of
# zip -u -j and sync per archive.
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  add_executable(batch_bench batch_bench.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/harness/pty_session.cpp)
  target_include_directories(batch_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(batch_bench PRIVATE quillet_forms PkgConfig::LIBZIP PkgConfig::VTERM util)
  target_compile_definitions(batch_bench PRIVATE QUILLET_BINARY="${CMAKE_BINARY_DIR}/quillet"
    QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/batch")
  add_dependencies(batch_bench quillet tools)
endif()
# The batch at folder scale: 1,000 archives in a folder of 10,000, and 100 in folders of 100
# to 10,000, against the synced zip loop over the same archives.
if(VTERM_FOUND)
  add_executable(batch_scale_bench batch_scale_bench.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/harness/pty_session.cpp)
  target_include_directories(batch_scale_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(batch_scale_bench PRIVATE quillet_forms PkgConfig::LIBZIP PkgConfig::VTERM util)
  target_compile_definitions(batch_scale_bench PRIVATE QUILLET_BINARY="${CMAKE_BINARY_DIR}/quillet"
    QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/batch-scale")
  add_dependencies(batch_scale_bench quillet tools)
endif()
