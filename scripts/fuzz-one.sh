#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it over its seed corpus:
# fuzz-one.sh TARGET FOLDER NAME [seconds] [extra libFuzzer flags...] (default 600 s).
# TARGET lives in build/fuzz/FOLDER, its seeds in FOLDER/corpus and its dictionary, if any, is
# FOLDER/*.dict; corpus and findings go to build/fuzz/NAME-corpus and NAME-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1 folder=$2 name=$3
shift 3
seconds=${1:-600}
shift || true
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOTEFALL_FUZZ=ON -DMOTEFALL_BUILD_TESTS=OFF -DMOTEFALL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "$target" -j "$(nproc)"
corpus=$build/$name-corpus
findings=$build/$name-findings
mkdir -p "$corpus" "$findings"
cp -n "$folder"/corpus/* "$corpus"/
dict=()
for d in "$folder"/*.dict; do [ -e "$d" ] && dict=(-dict="$d"); done
"$build/$folder/$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
