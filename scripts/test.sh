#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test suite twice: a Release
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer; in
# between, the deliverables are built against the Release build's installed kits.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release
# The deliverables once more against the installed kits, with const RI tokens.
./scripts/sdk-check.sh build/release build/sdk
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOTEFALL_SANITIZE=ON -DMOTEFALL_BUILD_BENCHMARKS=OFF
# The Windows cross-build, its suites under Wine, and its example RIB against the Release build's.
./scripts/windows-check.sh build/release
