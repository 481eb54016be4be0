#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite, then a short run of the fuzzers,
# then the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer. The tests are
# built whatever the build folders had cached, and a ctest that finds none fails. A line
# before each stage says what it runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

stage() {
  echo "== $*"
}

stage "Installing what the tests need and is missing (scripts/setup.sh test)"
"$root/scripts/setup.sh" test

stage "Building the suite in build/"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_TESTS=ON >/dev/null
cmake --build "$root/build" -j "$jobs"

stage "Running every test in build/"
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "$jobs"

# The fuzzers' log is shown only when a fuzzer finds something.
stage "Fuzzing each target for 20 seconds in build-fuzz/ (log: build/fuzz.log)"
if ! "$root/scripts/fuzz.sh" 20 >"$root/build/fuzz.log" 2>&1; then
  tail -n 60 "$root/build/fuzz.log"
  exit 1
fi

stage "Building the suite again in build-san/, with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON \
  -DQUILLET_TESTS=ON >/dev/null
cmake --build "$root/build-san" -j "$jobs"

stage "Running the unit tests in build-san/ under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-san" --output-on-failure --no-tests=error -j "$jobs" -L unit
