#!/usr/bin/env bash
# Sets up the machine, builds the project and expands the bundled example scene.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
out=build/release/examples/scene_expanded.rib
mkdir -p "$(dirname "$out")"
build/release/platform/renderer/ribexpand -o "$out" examples/scene.rib
echo "example: expanded scene written to $out"
