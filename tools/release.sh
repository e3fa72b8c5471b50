#!/usr/bin/env bash
# Builds the Linux and the Windows module (release and windows presets) and
# packs them with the README, the bundled typeface's licence and checksums:
# build/dist/velmoran-VERSION.tar.gz and its .sha256.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VELMORAN_JOBS:-$(nproc)}
version=$(sed -n 's/^project(Velmoran VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target velmoran_module velmoran_encipher
./tools/windows/build-deps.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target velmoran_module

name=velmoran-$version
stage=build/dist/$name
rm -rf "$stage" "build/dist/$name.tar.gz" "build/dist/$name.tar.gz.sha256"
mkdir -p "$stage/linux-x86_64" "$stage/windows-x64"
cp build/release/bin/Velmoran6.so "$stage/linux-x86_64/"
cp build/windows/bin/Velmoran6.dll "$stage/windows-x64/"
cp README.md "$stage/"
# The DLL carries Liberation Sans; its licence travels with it.
cp /usr/share/doc/fonts-liberation2/copyright "$stage/FONT-LICENSE.txt"
(cd "$stage" && sha256sum linux-x86_64/Velmoran6.so windows-x64/Velmoran6.dll >SHA256SUMS)
# Reproducible order, owner and times inside the archive.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
  -C build/dist -czf "build/dist/$name.tar.gz" "$name"
(cd build/dist && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "wrote build/dist/$name.tar.gz"
cat "$stage/SHA256SUMS" "build/dist/$name.tar.gz.sha256"
