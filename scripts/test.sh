#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite, then a short run of the fuzzers,
# then the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer. The tests are
# built whatever the build folders had cached, and a ctest that finds none fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" test
jobs=$(nproc)

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_TESTS=ON >/dev/null
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "$jobs"

# A short fuzzing run; its log is shown only when a fuzzer finds something.
if ! "$root/scripts/fuzz.sh" 20 >"$root/build/fuzz.log" 2>&1; then
  tail -n 60 "$root/build/fuzz.log"
  exit 1
fi

cmake -S "$root" -B "$root/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON \
  -DQUILLET_TESTS=ON >/dev/null
cmake --build "$root/build-san" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-san" --output-on-failure --no-tests=error -j "$jobs" -L unit

