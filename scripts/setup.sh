#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent:
# only packages that are missing are installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  clang libclang-rt-14-dev
  libboost-dev libboost-random-dev
  libpystring-dev
  zlib1g-dev libisal-dev
  libblosc-dev
  libnanoflann-dev
  libomp-dev
  libpython3-dev python3
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libpng-dev libopenexr-dev
  libcli11-dev
  libopenvdb-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
