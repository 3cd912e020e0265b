#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test suite twice: a Release build, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; in between, the deliverables are built
# against the Release build's installed kits; then the read cache's tests under ThreadSanitizer.
# The Release build inflates with ISA-L, the sanitizer build with zlib, so the whole suite runs
# once with each decoder.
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

run_suite build/release -DCMAKE_BUILD_TYPE=Release -DMOTEFALL_INFLATE=isal
# The deliverables once more against the installed kits, with const RI tokens.
./scripts/sdk-check.sh build/release build/sdk
# The leak check runs without suppressions: any leak fails the suite.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOTEFALL_SANITIZE=ON -DMOTEFALL_BUILD_BENCHMARKS=OFF \
    -DMOTEFALL_INFLATE=zlib

# Only the read cache's test binary is built and run under ThreadSanitizer.
run_cache_tests_tsan() {
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOTEFALL_TSAN=ON -DMOTEFALL_BUILD_BENCHMARKS=OFF
  cmake --build build/tsan -j "$jobs" --target partio_cache_tests
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 -R '^partio_cache_tests\.'
}
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} run_cache_tests_tsan

# The Windows cross-build, its suites under Wine, and its example RIB against the Release build's.
./scripts/windows-check.sh build/release
