# The floor of one update (floor.h): the do-nothing program it starts, linked fully, and the
# tool that prints the floor on the build tree's file system and on tmpfs. The batch
# benchmarks measure the same floor in each of their rounds.
add_executable(floor_nothing floor_nothing.cpp)
target_link_options(floor_nothing PRIVATE -static)
add_executable(floor_bench floor_bench.cpp)
target_compile_definitions(floor_bench PRIVATE QUILLET_FLOOR_NOTHING="$<TARGET_FILE:floor_nothing>"
  QUILLET_BENCH_CACHE="${CMAKE_BINARY_DIR}/bench-cache/floor")
add_dependencies(floor_bench floor_nothing)
