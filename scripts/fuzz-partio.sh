#!/usr/bin/env bash
# Builds the particle cache reader fuzzers with clang and runs them all in parallel, seeded with
# the reference caches and the hostile inputs in fuzz/platform/partio/seeds/<family>:
# fuzz-partio.sh [seconds] [families...] (default 600 s, every family). They run under nice.
# Corpora and findings go to build/fuzz-partio/<family>-corpus and <family>-findings; one log per family.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(bgeo geo pda pts pdb pdc mc prt bin ptc hjson sc)
build=${PARTIO_FUZZ_BUILD:-build/fuzz-partio}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOTEFALL_FUZZ=ON -DMOTEFALL_BUILD_TESTS=OFF -DMOTEFALL_BUILD_BENCHMARKS=OFF >/dev/null
targets=()
for family in "${families[@]}"; do targets+=(--target "partio_${family}_fuzz"); done
cmake --build "$build" "${targets[@]}" -j "$(nproc)"

declare -A seeds=([bgeo]="bgeo bhclassic itbl atbl" [geo]="geo hclassic" [pda]=pda [pts]=pts
  [pdb]="pdb pdb32 pdb64" [pdc]=pdc [mc]=mc [prt]=prt [bin]=bin [ptc]="ptc ptf" [hjson]="bgeo geo" [sc]=sc)
declare -A seedDirs=([hjson]=tests/data/houdini [sc]=tests/data/houdini)
# Writes the inner stream of every .sc file in $1 to $2/inner_<name>.
unpack_scf() {
  python3 - "$1" "$2" <<'EOF'
import ctypes, glob, os, struct, sys
blosc = ctypes.CDLL("libblosc.so.1")
for path in glob.glob(os.path.join(sys.argv[1], "*.sc")):
    data = open(path, "rb").read()
    meta = struct.unpack(">Q", data[4:12])[0]
    length = struct.unpack(">Q", data[-12:-4])[0]
    index = data[len(data) - 12 - length:len(data) - 12]
    count = (length - 16) // 8 + 1
    offsets = [0] + [struct.unpack(">Q", index[8 * i:8 * i + 8])[0] for i in range(count - 1)]
    block, last = struct.unpack(">QQ", index[8 * (count - 1):])
    inner = b""
    for i, offset in enumerate(offsets):
        size = block if i < count - 1 else last
        out = ctypes.create_string_buffer(size)
        blosc.blosc_decompress(data[12 + meta + offset:], out, size)
        inner += out.raw
    open(os.path.join(sys.argv[2], "inner_" + os.path.basename(path)), "wb").write(inner)
EOF
}

pids=()
for family in "${families[@]}"; do
  corpus=$build/$family-corpus
  findings=$build/$family-findings
  mkdir -p "$corpus" "$findings"
  testdata=${seedDirs[$family]:-tests/data/partio}
  for ext in ${seeds[$family]}; do
    for seed in "$testdata"/*."$ext" "$testdata"/*."$ext".gz; do
      [ -e "$seed" ] && cp -n "$seed" "$corpus"/
    done
  done
  if [ -d fuzz/platform/partio/seeds/"$family" ]; then cp -n fuzz/platform/partio/seeds/"$family"/* "$corpus"/; fi
  # The parser also gets the JSON inside the reference containers.
  if [ "$family" = hjson ]; then unpack_scf "$testdata" "$corpus"; fi
  nice "$build/fuzz/platform/partio/partio_${family}_fuzz" "$corpus" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$family.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz-partio: ${families[$i]}: finding, see $build/${families[$i]}.log" >&2
    status=1
  fi
done
for family in "${families[@]}"; do
  echo "$family: $(grep -E 'stat::number_of_executed_units' "$build/$family.log" | awk '{print $2}') runs," \
    "$(ls "$build/$family-findings" | wc -l) findings"
done
exit $status
