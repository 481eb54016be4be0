#!/usr/bin/env bash
# Installs on Debian 12, when they are missing, the packages that one or more sets need:
#   run    building and starting Quillet
#   test   that, and running every test (the suite, the sanitizer build, the fuzzers)
#   bench  that of run, and building and running the benchmarks
# Usage: scripts/setup.sh [--list] SET...   (test when no set is named)
# With --list it prints the sets' packages, one a line, and installs nothing.
set -euo pipefail

run_packages=(build-essential cmake ninja-build pkg-config libncurses-dev zlib1g-dev)
# libzip reads archives back in the tests and the benchmarks; no program of Quillet links it.
test_packages=(libzip-dev clang libclang-rt-14-dev libgtest-dev libgmock-dev libvterm-dev python3 tmux
  zip unzip p7zip-full zipcmp groff-base dpkg-dev file lintian strace)
bench_packages=(libzip-dev libvterm-dev zip dialog)

list=false
if [[ ${1:-} == --list ]]; then
  list=true
  shift
fi
sets=("$@")
((${#sets[@]})) || sets=(test)

packages=("${run_packages[@]}")
for set in "${sets[@]}"; do
  case $set in
    run) ;;
    test) packages+=("${test_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    *)
      echo "setup.sh: no set named '$set' (run, test or bench)" >&2
      exit 2
      ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  # sudo keeps no variables of the caller's by default: env sets it on the far side.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
