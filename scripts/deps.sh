#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Idempotent; needs root (as on the project's machines) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev bzip2 libpng-dev libfreetype-dev libsodium-dev libssl-dev libx11-dev
  libxml2-utils libxml2-dev libfftw3-dev libpixman-1-dev fonts-dejavu-core fonts-droid-fallback coreutils curl nginx-light liblnk-utils xvfb
  desktop-file-utils
  libxext-dev libxrandr-dev libxcursor-dev libxtst-dev libxinerama-dev libfontconfig-dev
  openbox xdotool clang-format ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
