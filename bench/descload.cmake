# Description loading: time per byte of the Go focus handler from 1 KB to a full box.
add_executable(descload_bench descload_bench.cpp)
target_link_libraries(descload_bench PRIVATE quillet_app quillet_mainfrm quillet_forms quillet_dos)
target_compile_definitions(descload_bench PRIVATE QUILLET_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
