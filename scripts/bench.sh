#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench and runs each; every one prints its
# figure as a ratio to a reference run in the same invocation.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" bench
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j "$(nproc)"
bench="$root/build-bench/bench"

"$bench/dos_search_bench"
"$bench/terminal_bench"
"$bench/archiver_bench"
"$bench/archiver_routes_bench"
"$bench/descload_bench"
"$bench/list_fill_bench"
"$bench/floor_bench"
"$bench/batch_bench"
"$bench/batch_scale_bench"
