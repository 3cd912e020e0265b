#!/usr/bin/env bash
# Builds the RIB parser fuzzer with clang and runs it: fuzz-rib.sh [seconds] [extra libFuzzer flags...]
# Findings are written to build/fuzz/rib-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOTEFALL_FUZZ=ON -DMOTEFALL_BUILD_TESTS=OFF -DMOTEFALL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target rib_parser_fuzz -j "$(nproc)"
corpus=$build/rib-corpus
findings=$build/rib-findings
mkdir -p "$corpus" "$findings"
cp -n fuzz/platform/renderer/corpus/* "$corpus"/
"$build/fuzz/platform/renderer/rib_parser_fuzz" "$corpus" \
  -dict=fuzz/platform/renderer/rib.dict -max_total_time="$seconds" -max_len=4096 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
