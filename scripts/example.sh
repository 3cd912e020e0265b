#!/usr/bin/env bash
# Sets up the machine, builds the project and expands the bundled example
# scene: the procedural turns its particle caches into motion-blurred points.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
./scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
# The build wrote the example caches and a RIB naming the procedural's folder
# into build/release/examples; the scene's cache paths are relative to it.
example="$root/build/release/examples"
out="$example/scene_expanded.rib"
(cd "$example" && "$root/build/release/platform/renderer/ribexpand" -o "$out" \
    searchpath.rib "$root/examples/scene.rib")
echo "example: expanded scene written to $out"
