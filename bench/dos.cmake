add_executable(dos_search_bench dos_search_bench.cpp)
target_link_libraries(dos_search_bench PRIVATE quillet_dos)
target_compile_definitions(dos_search_bench PRIVATE QUILLET_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
