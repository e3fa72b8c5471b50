#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, and
# only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-14-dev git
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libpng-dev zlib1g-dev libcrypto++-dev
  libcairo2-dev libfontconfig-dev fonts-liberation2
  libxcb1-dev libx11-xcb-dev libxcb-xtest0-dev
  libsndfile1-dev libcli11-dev
  xvfb xauth xdotool x11-utils imagemagick locales-all
  lsp-plugins-vst zam-plugins
  # The LV2 bundle: its headers; lilv, its tools, sord_validate, jalv and
  # ffmpeg for its tests.
  lv2-dev liblilv-dev lilv-utils sordi jalv ffmpeg
  # The Windows module: cross compiler, wine for its tests, the static zlib,
  # dpkg-source for the Debian sources of its other libraries, the GoogleTest
  # sources that are built for it.
  g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev dpkg-dev googletest
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
