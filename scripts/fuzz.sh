#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for N seconds.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_FUZZ=ON -DQUILLET_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$(nproc)" --target fuzzers
# The archiver's fuzzer starts from the archives of its data-file cases.
if command -v python3 >/dev/null; then
  python3 "$root/tests/tools/archives/make_archives.py" \
    --corpus "$root/build-fuzz/corpus/fuzz_pkzip_index"
fi
for fuzzer in "$root"/build-fuzz/fuzz/fuzz_*; do
  [[ -x "$fuzzer" ]] || continue
  corpus="$root/build-fuzz/corpus/$(basename "$fuzzer")"
  mkdir -p "$corpus"
  echo "== $(basename "$fuzzer") for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -artifact_prefix="$root/build-fuzz/" "$corpus"
done
