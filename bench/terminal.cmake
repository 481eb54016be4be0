# The terminal backend against a dialog box: start-up time, bytes per typed key, idle CPU.
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  add_executable(terminal_bench terminal_bench.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/harness/pty_session.cpp)
  target_include_directories(terminal_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(terminal_bench PRIVATE quillet_forms PkgConfig::VTERM util)
  target_compile_definitions(terminal_bench PRIVATE QUILLET_BINARY="${CMAKE_BINARY_DIR}/quillet")
endif()
