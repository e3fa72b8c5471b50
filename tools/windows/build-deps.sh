#!/usr/bin/env bash
# Builds the static libraries of the Windows module for mingw-w64 from
# Debian's own source packages, at the versions the Linux build links:
# expat, libpng and Crypto++ (zlib comes built from libz-mingw-w64-dev).
# Sources are fetched with `apt-get source` into the build tree, through a
# private apt state: the system's apt configuration is not touched.
#
# usage: tools/windows/build-deps.sh [DIR]   (default build/windows-deps)
# Leaves DIR/prefix/{include,lib} and DIR/prefix/VERSIONS; a second run with
# the same versions does nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
dir=$(realpath -m "${1:-build/windows-deps}")
prefix=$dir/prefix
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${VELMORAN_JOBS:-$(nproc)}

# Debian source versions. The first that the archive serves is taken: the
# Linux build's own version first, then its security update.
expat_versions=(2.5.0-1+deb12u1 2.5.0-1+deb12u2)
libpng_versions=(1.6.39-2+deb12u4 1.6.39-2+deb12u5)
cryptopp_versions=(8.7.0+git220824-1)

stamp=$prefix/VERSIONS
if [ -f "$stamp" ] && [ -f "$prefix/lib/libexpat.a" ] && [ -f "$prefix/lib/libpng16.a" ] &&
  [ -f "$prefix/lib/libcryptopp.a" ]; then
  echo "windows dependencies: up to date in $prefix"
  cat "$stamp"
  exit 0
fi

mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/src" "$prefix"
# The system's sources, as deb-src.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" >"$dir/apt/sources.list.d/$(basename "$f")"
done
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$dir/apt/sources.list.d"
  -o "Dir::State::Lists=$dir/apt/lists" -o Debug::NoLocking=1)
if [ ! -f "$dir/apt/updated" ]; then
  apt-get "${apt_opts[@]}" update -qq
  touch "$dir/apt/updated"
fi

# fetch NAME VERSION... : extracts the first version served into
# $dir/src/NAME-VERSION and prints that folder's name.
fetch() {
  local name=$1
  shift
  local v
  for v in "$@"; do
    local upstream=${v%-*}
    upstream=${upstream#*:}
    local out=$dir/src/$name-$v
    if [ -d "$out" ]; then
      echo "$name $v"
      return 0
    fi
    local tmp
    tmp=$(mktemp -d "$dir/src/fetch.XXXXXX")
    if (cd "$tmp" && apt-get "${apt_opts[@]}" source -qq --download-only "$name=$v" >/dev/null 2>&1); then
      (cd "$tmp" && dpkg-source --no-check -x ./*.dsc extracted >&2)
      mv "$tmp/extracted" "$out"
      rm -rf "$tmp"
      echo "$name $v"
      return 0
    fi
    rm -rf "$tmp"
    echo "note: $name=$v is not served (only the newest sources are), trying the next" >&2
  done
  echo "cannot fetch any version of $name" >&2
  return 1
}

expat=$(fetch expat "${expat_versions[@]}")
libpng=$(fetch libpng1.6 "${libpng_versions[@]}")
cryptopp=$(fetch libcrypto++ "${cryptopp_versions[@]}")

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

echo "== expat ${expat#* }"
src=$dir/src/${expat// /-}
[ -f "$src/CMakeLists.txt" ] || src=$src/expat
cmake -S "$src" -B "$dir/build/expat" "${cmake_cross[@]}" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
  -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
  >/dev/null
# Debian's security patch tests "XML_DTD == 1", which the CMake build's
# configuration header leaves empty (the autotools build writes 1).
sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$dir/build/expat/expat_config.h"
cmake --build "$dir/build/expat" -j "$jobs" >/dev/null
cmake --install "$dir/build/expat" >/dev/null

echo "== libpng ${libpng#* }"
zlib_lib=/usr/$triple/lib/libz.a
cmake -S "$dir/src/${libpng// /-}" -B "$dir/build/libpng" "${cmake_cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
  -DZLIB_LIBRARY="$zlib_lib" -DZLIB_INCLUDE_DIR=/usr/$triple/include >/dev/null
cmake --build "$dir/build/libpng" -j "$jobs" >/dev/null
cmake --install "$dir/build/libpng" >/dev/null

echo "== Crypto++ ${cryptopp#* }"
# Built in a copy, so that the extracted source stays as Debian ships it.
rm -rf "$dir/build/cryptopp"
cp -a "$dir/src/${cryptopp// /-}" "$dir/build/cryptopp"
make -C "$dir/build/cryptopp" -f GNUmakefile -j "$jobs" static CXX=$triple-g++-posix AR=$triple-ar \
  RANLIB=$triple-ranlib CXXFLAGS="-O2 -DNDEBUG" >/dev/null
mkdir -p "$prefix/include/cryptopp"
cp "$dir/build/cryptopp/"*.h "$prefix/include/cryptopp/"
# Debian's packaging names the archive libcrypto++.a.
for a in libcryptopp.a libcrypto++.a; do
  if [ -f "$dir/build/cryptopp/$a" ]; then cp "$dir/build/cryptopp/$a" "$prefix/lib/libcryptopp.a"; fi
done

zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
{
  echo "expat ${expat#* } (Debian source package)"
  echo "libpng1.6 ${libpng#* } (Debian source package)"
  echo "libcrypto++ ${cryptopp#* } (Debian source package)"
  echo "zlib $zlib_version (libz-mingw-w64-dev)"
} >"$stamp"
echo "windows dependencies built into $prefix"
cat "$stamp"
