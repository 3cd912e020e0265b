#!/usr/bin/env bash
# Sets up the machine, builds the project and expands the bundled example
# scene: the procedural turns its particle caches into motion-blurred points;
# then runs the host export example through the plug-in, and ends by rendering
# the expanded scene into a picture with ribpreview.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
./scripts/setup.sh
# Only what the job runs: the libraries, tools, procedural and plug-in, in a
# build folder of its own (the test builds keep theirs).
b="$root/build/example"
cmake -S . -B "$b" -DCMAKE_BUILD_TYPE=Release -DMOTEFALL_BUILD_TESTS=OFF -DMOTEFALL_BUILD_BENCHMARKS=OFF
cmake --build "$b" -j "$(nproc)"
# The build wrote the example caches and a RIB naming the procedural's folder
# into build/example/examples; the scene's cache paths are relative to it.
example="$b/examples"
out="$example/scene_expanded.rib"
(cd "$example" && "$b/platform/renderer/ribexpand" --check-bounds -o "$out" \
    searchpath.rib "$root/examples/scene.rib")
echo "example: expanded scene written to $out"

# The plug-in side: an export script run in the host stand-in writes a RIB whose
# verbatim records name the procedural; the runner expands it into the points.
"$b/platform/maya/mayahost" examples/maya/export_particles.py \
    --plugin "$b/Maya/motefall_maya.so" --caches "$example/caches" \
    --procedural-dir "$b/Renderman" --out "$example/maya_particles.rib"
"$b/platform/renderer/ribexpand" -o "$example/maya_particles_expanded.rib" "$example/maya_particles.rib"
echo "example: host export written to $example/maya_particles.rib, expanded to $example/maya_particles_expanded.rib"

# The picture: the expanded scene drawn by the preview renderer.
picture="$example/sparks.png"
"$b/platform/renderer/preview/ribpreview" -o "$picture" "$out"
echo "example: picture of the expanded scene written to $picture"
