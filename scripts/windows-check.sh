#!/usr/bin/env bash
# Cross-builds the deliverables, the renderer stand-in with ribexpand and the
# particle library with pcache for 64-bit Windows with Debian's MinGW-w64
# toolchain, runs the suites that need no embedded interpreter under Wine, and
# expands the example scene with the Windows runner and procedural: its RIB
# must equal the Linux build's, paths aside.
#
#   scripts/windows-check.sh [LINUX_BUILD]   (default build/release, built already)
#
# The libraries Debian has no MinGW package of (pystring, GoogleTest) are built
# from Debian's own sources once and kept in build/windows/deps.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
linux_build="$(realpath -m "${1:-build/release}")"
top="$root/build/windows"
deps="$top/deps"
build="$top/build"
triple=x86_64-w64-mingw32
jobs=$(nproc)

# --- packages -------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64 wine64
          googletest libboost-dev libnanoflann-dev libcli11-dev dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-check: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# --- pystring from Debian's source package ----------------------------------
if [ ! -f "$deps/lib/libpystring.a" ]; then
  mkdir -p "$top/src" "$deps/lib" "$deps/include/pystring"
  # Only the upstream tarball is needed; a missing Debian tarball is not fatal.
  fetch_pystring() {
    (cd "$top/src" && apt-get source --download-only pystring >/dev/null 2>&1) || true
    ls "$top"/src/pystring_*.orig.tar.* >/dev/null 2>&1
  }
  if ! ls "$top"/src/pystring_*.orig.tar.* >/dev/null 2>&1; then
    if ! grep -rqs -e '^Types:.*deb-src' -e '^deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list; then
      suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$suite" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/motefall-sources.sources >/dev/null
    fi
    fetch_pystring || { "${sudo_cmd[@]}" apt-get update >/dev/null && fetch_pystring; } || {
      echo "windows-check: cannot fetch the source package of pystring" >&2; exit 1; }
  fi
  tarball="$(ls "$top"/src/pystring_*.orig.tar.* | head -n 1)"
  rm -rf "$top/src/pystring" && mkdir -p "$top/src/pystring"
  tar -xf "$tarball" -C "$top/src/pystring" --strip-components=1
  "$triple-g++-posix" -O2 -std=c++17 -c "$top/src/pystring/pystring.cpp" -o "$top/src/pystring/pystring.o"
  "$triple-ar" rcs "$deps/lib/libpystring.a" "$top/src/pystring/pystring.o"
  cp "$top/src/pystring/pystring.h" "$deps/include/pystring/"
fi

# --- GoogleTest from Debian's source tree ------------------------------------
if [ ! -f "$deps/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$top/googletest" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$top/googletest" -j "$jobs" >/dev/null
  cmake --install "$top/googletest" >/dev/null
fi

# Header-only libraries: the Linux packages' headers, without /usr/include itself.
ln -sfn /usr/include/boost "$deps/include/boost"
ln -sfn /usr/include/nanoflann.hpp "$deps/include/nanoflann.hpp"
ln -sfn /usr/include/CLI "$deps/include/CLI"

# --- cross-build ------------------------------------------------------------
wine=/usr/lib/wine/wine64
export WINEPREFIX="$top/wineprefix" WINEDEBUG=-all
# Wine stores Windows file names in the Unix locale's character set: with UTF-8, names outside
# ASCII (the tests' "cachés_粒子") exist on both sides, whatever locale the caller had.
export LC_ALL=C.UTF-8
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DMOTEFALL_WINDOWS_DEPS="$deps" \
  -DMOTEFALL_BUILD_BENCHMARKS=OFF \
  -DBoost_INCLUDE_DIR="$deps/include" -DBoost_NO_BOOST_CMAKE=ON \
  -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" >/dev/null
# Only what the Wine run needs: the three suites, the deliverables, the runner.
suites=(renderman_tests partio_tests renderer_tests)
cmake --build "$build" -j "$jobs" --target "${suites[@]}" motefall_procedural motefall_maya ribexpand pcache

# --- what each deliverable exports ------------------------------------------
exports_of() {
  "$triple-objdump" -p "$1" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^$/ { on = 0 } on { sub(/^.*\] /, ""); print }' | sort
}
check_exports() {
  local dll=$1; shift
  local expected; expected="$(printf '%s\n' "$@" | sort)"
  if [ "$(exports_of "$dll")" != "$expected" ]; then
    echo "windows-check: $(basename "$dll") exports:" >&2; exports_of "$dll" >&2
    echo "windows-check: expected only: $*" >&2
    exit 1
  fi
  echo "windows-check: $(basename "$dll") exports only $*"
}
check_exports "$build/Renderman/motefall_procedural.dll" ConvertParameters Subdivide Free
check_exports "$build/Maya/motefall_maya.dll" initializePlugin uninitializePlugin MApiVersion
# The plug-in's API version symbol carries the Windows value of the host headers.
plugin="$build/Maya/motefall_maya.dll"
at="$("$triple-nm" "$plugin" | awk '$3 == "MApiVersion" { print $1 }')"
hex="$("$triple-objdump" -s --start-address="0x$at" --stop-address="$(printf '0x%x' $((0x$at + 6)))" "$plugin" |
  awk '/^ [0-9a-f]+ / { for (i = 2; i < NF; i++) printf "%s", $i }')"
version="$(printf '%b' "$(echo "$hex" | sed 's/../\\x&/g')")"
[ "$version" = 201104 ] || { echo "windows-check: MApiVersion is \"$version\", not \"201104\"" >&2; exit 1; }
echo "windows-check: motefall_maya.dll's MApiVersion is $version"

# --- the suites under Wine --------------------------------------------------
# One Wine server and its service processes for the whole run, started here:
# started by a test, they would hold that test's output open until they exit.
wineserver=/usr/lib/wine/wineserver
"$wineserver" -p 2>/dev/null || true  # one may be running already
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
suite_pattern="^($(IFS='|'; echo "${suites[*]}"))\$"
ctest --test-dir "$build" -R "$suite_pattern" --output-on-failure -j "$jobs" --timeout 600

# --- the example scene, Windows runner and procedural against Linux's -------
# Both read the Linux build's caches, in its example folder: the RIB must be
# the same bit for bit, the folders the searchpath names aside.
example="$linux_build/examples"
[ -x "$linux_build/platform/renderer/ribexpand" ] && [ -f "$example/caches/sparks.1.bgeo" ] || {
  echo "windows-check: no Linux build with the example in $linux_build" >&2; exit 1; }
mkdir -p "$top/example"
(cd "$example" && "$linux_build/platform/renderer/ribexpand" -o "$top/example/linux.rib" \
   searchpath.rib "$root/examples/scene.rib" 2>"$top/example/linux.err")
(cd "$example" && "$wine" "$build/bin/ribexpand.exe" -o "$top/example/windows.rib" \
   "$build/examples/searchpath.rib" "$root/examples/scene.rib" 2>"$top/example/windows.err")
python3 "$root/scripts/compare-ribs.py" "$top/example/linux.rib" "$top/example/windows.rib" "$linux_build" "$build"
cmp "$top/example/linux.err" "$top/example/windows.err"
echo "windows-check: passed"
