#!/usr/bin/env bash
# Sets up a Debian machine for the toolkit, then builds it and runs the whole test suite: the one
# command of the README.
#
#   bash tools/setup.sh [--no-build] [--fuzz] [--dry-run]
#
# It installs with apt-get what is missing when run as root; otherwise it prints the one apt-get line
# to run. Needed to build and test: cmake, make, g++, GoogleTest and GoogleMock, CLI11 (rnfprep's
# command line), minizip and zlib (rnfprep's reading of a rain archive downloaded as a .zip, linked
# from their static archives). Used when present, skipped otherwise: Google Benchmark (the
# benchmarks), help2man (the man pages), Chromium (the browser tests of the pages). --fuzz adds clang
# 14 and its libFuzzer runtime; --no-build stops after the set-up; --dry-run prints the apt-get line
# even as root and installs nothing. JOBS=n sets the parallel jobs (all cores by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=1
fuzz=0
dry_run=0
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    --fuzz) fuzz=1 ;;
    --dry-run) dry_run=1 ;;
    -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "setup: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

have_command() { command -v "$1" >/dev/null 2>&1; }
have_header() { [ -f "/usr/include/$1" ] || [ -f "/usr/local/include/$1" ]; }
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

required=()
optional=()
have_command cmake || required+=(cmake)
have_command g++ || required+=(g++)
have_command make || required+=(make)   # cmake's build tool; only recommended by the cmake package
have_header gtest/gtest.h || required+=(libgtest-dev)
have_header gmock/gmock.h || required+=(libgmock-dev)
have_header CLI/CLI.hpp || required+=(libcli11-dev)
have_header minizip/unzip.h || required+=(libminizip-dev)
have_header zlib.h || required+=(zlib1g-dev)
have_header benchmark/benchmark.h || optional+=(libbenchmark-dev)
have_command help2man || optional+=(help2man)
have_command chromium || optional+=(chromium)
if [ "$fuzz" -eq 1 ]; then
  have_command clang++-14 || required+=(clang-14)
  have_package libclang-rt-14-dev || required+=(libclang-rt-14-dev)
fi
missing=("${required[@]}" "${optional[@]}")

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && [ "$dry_run" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    sudo=""
    have_command sudo && sudo="sudo "
    echo "setup: to install what is missing, run:" >&2
    echo "  ${sudo}apt-get install --no-install-recommends ${missing[*]}" >&2
    if [ ${#required[@]} -gt 0 ]; then
      echo "setup: the build and the tests need ${required[*]}; run the line above, then this command again" >&2
      exit 1
    fi
    echo "setup: going on without ${optional[*]} (the parts that use them are skipped)" >&2
  fi
fi

[ "$build" -eq 1 ] || exit 0
jobs="${JOBS:-$(nproc)}"
cd "$root"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
