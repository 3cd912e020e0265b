#!/usr/bin/env bash
# Builds the procedural's parameter string fuzzer with clang and runs it:
# fuzz-procedural.sh [seconds] [extra libFuzzer flags...] (default 600 s).
# Findings are written to build/fuzz/param-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOTEFALL_FUZZ=ON -DMOTEFALL_BUILD_TESTS=OFF -DMOTEFALL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target procedural_param_fuzz -j "$(nproc)"
corpus=$build/param-corpus
findings=$build/param-findings
mkdir -p "$corpus" "$findings"
cp -n fuzz/Renderman/corpus/* "$corpus"/
# The procedural prints a count line per file on every run: both streams are closed.
"$build/fuzz/Renderman/procedural_param_fuzz" "$corpus" \
  -dict=fuzz/Renderman/param.dict -max_total_time="$seconds" -max_len=512 -close_fd_mask=3 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
