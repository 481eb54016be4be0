# The archive list fill of 50,000 archives, through the program in a pseudo-terminal and
# headless, against `ls -f | sort` on the same folder.
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  add_executable(list_fill_bench list_fill_bench.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/harness/pty_session.cpp)
  target_include_directories(list_fill_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(list_fill_bench PRIVATE quillet_app PkgConfig::VTERM util)
  target_compile_definitions(list_fill_bench PRIVATE QUILLET_BINARY="${CMAKE_BINARY_DIR}/quillet"
    QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/list")
  add_dependencies(list_fill_bench quillet)
endif()
