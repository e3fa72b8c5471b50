#!/usr/bin/env bash
# Installs what is missing, builds the module and the command-line host in
# Release, and runs the built-in demo.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

cmake --preset release
cmake --build --preset release -j "${VELMORAN_JOBS:-$(nproc)}"
bin=build/release/bin
"$bin/velmoran" info "$bin/Velmoran6.so"
"$bin/velmoran" demo "${1:-velmoran-demo}"
