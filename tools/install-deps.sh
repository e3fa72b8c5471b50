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
  libsndfile1-dev libcli11-dev libebur128-dev
  xvfb xauth xdotool x11-utils imagemagick locales-all
  lsp-plugins-vst zam-plugins
  # `import velmoran`: the binding, numpy, Dask's distributed and pytest.
  python3-dev pybind11-dev python3-numpy python3-distributed python3-pytest
  # The LV2 bundle: its headers; lilv, its tools, sord_validate, jalv (on a
  # JACK server with the dummy backend), ffmpeg and PipeWire's daemon (the
  # README's filter-chain file) for its tests.
  lv2-dev liblilv-dev lilv-utils sordi jalv jackd2 ffmpeg pipewire-bin
  # Ardour 7 runs the module and the bundle headless (tools/ardour).
  ardour
)
# The Windows module: cross compiler, wine for its tests, the static zlib,
# dpkg-source for the Debian sources of its other libraries, the GoogleTest
# sources that are built for it. VELMORAN_WINDOWS=0 leaves them out; with
# auto a machine that cannot install them goes on without them, and test.sh
# says that it skips the Windows stage.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev dpkg-dev googletest)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0

# Installs those of the named packages that are missing; fails as apt-get does.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$updated" = 0 ]; then
    $sudo apt-get update
    updated=1
  fi
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"
case "${VELMORAN_WINDOWS:-auto}" in
  0) ;;
  1) install_missing "${windows_packages[@]}" ;;
  *) install_missing "${windows_packages[@]}" ||
    echo "install-deps: the Windows packages could not be installed; the Windows stage will be skipped" >&2 ;;
esac
