#!/usr/bin/env bash
# Builds the deliverables a second time as they are built against a renderer's
# and a host's own kits: the first build installed to a temporary prefix, its
# headers and libraries named by the renderer and devkit options, its particle
# archive as the installed particle library, and RI tokens declared const. Then
# the first build's ribexpand and mayahost run the example scene and the host
# export with each build's procedural and plug-in: the RIB must be the same.
#
#   scripts/sdk-check.sh FIRST_BUILD SECOND_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
[ $# -eq 2 ] || { echo "usage: $0 FIRST_BUILD SECOND_BUILD" >&2; exit 2; }
first="$(cd "$1" && pwd)"
second="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The prefix lives beside the second build, whose cache names it.
mkdir -p "$second"
prefix="$(cd "$second" && pwd)/installed"
rm -rf "$prefix"
cmake --install "$first" --prefix "$prefix" >/dev/null
libri="$(find "$prefix" -name libri.so | head -n 1)"
cmake -S . -B "$second" -DCMAKE_BUILD_TYPE=Release \
  -DMOTEFALL_BUILD_TESTS=OFF -DMOTEFALL_BUILD_BENCHMARKS=OFF \
  -DMOTEFALL_RENDERER_INCLUDE_DIR="$prefix/include" -DMOTEFALL_RENDERER_LIBRARY="$libri" \
  -DMOTEFALL_HOST_DEVKIT_DIR="$prefix" \
  -DMOTEFALL_USE_SYSTEM_PARTIO=ON -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS=-DRI_CONST_TOKENS >/dev/null
cmake --build "$second" -j "$(nproc)" --target motefall_procedural motefall_maya
second="$(cd "$second" && pwd)"

# Both builds run from the same folders, so that the scenes and the messages,
# which name them, are the same text.
procedurals="$work/procedurals"
out="$work/out"
mkdir -p "$procedurals"
printf 'Option "searchpath" "procedural" ["%s"]\n' "$procedurals" >"$work/searchpath.rib"
examples="$first/examples"
ribexpand="$first/platform/renderer/ribexpand"
render() {
  local build=$1 name=$2
  mkdir -p "$out"
  cp -f "$build/Renderman/motefall_procedural.so" "$procedurals/"
  (cd "$examples" && "$ribexpand" -o "$out/scene.rib" "$work/searchpath.rib" "$root/examples/scene.rib") \
    >>"$out/log" 2>&1
  "$first/platform/maya/mayahost" examples/maya/export_particles.py --plugin "$build/Maya/motefall_maya.so" \
    --caches "$examples/caches" --procedural-dir "$procedurals" --out "$out/maya.rib" >>"$out/log" 2>&1
  "$ribexpand" -o "$out/maya_expanded.rib" "$out/maya.rib" >>"$out/log" 2>&1
  mv "$out" "$work/$name"
}
render "$first" first
render "$second" second
for file in scene.rib maya.rib maya_expanded.rib log; do
  if ! cmp -s "$work/first/$file" "$work/second/$file"; then
    echo "sdk-check: $file differs between $first and $second" >&2
    diff "$work/first/$file" "$work/second/$file" | head -n 20 >&2 || true
    exit 1
  fi
done
echo "sdk-check: the deliverables built against the installed kits render the examples as $first does"
