#!/usr/bin/env bash
# Sets up, builds and starts Quillet in the folder this was called from. It needs none of
# the test tools: the tests are left out of the build, whatever build/ had cached.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_TESTS=OFF >/dev/null
cmake --build "$root/build" --target quillet tools
exec "$root/build/quillet"
