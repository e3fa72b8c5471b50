#!/bin/sh
# usage: compare-with-linux.sh WINE_RUN PREFIX CHECK_EXE DLL NATIVE_CHECK SO OUTDIR TOLERANCE
# Dumps what the DLL (under wine) and the Linux module give a host and
# compares the two: bank chunk and texts byte for byte, renders within
# TOLERANCE.
set -eu
wine_run=$1 prefix=$2 check_exe=$3 dll=$4 native_check=$5 so=$6 out=$7 tolerance=$8
for f in "$native_check" "$so"; do
  if [ ! -f "$f" ]; then
    echo "missing $f: build the release preset first"
    exit 1
  fi
done
rm -rf "$out"
mkdir -p "$out/windows" "$out/linux"
"$wine_run" "$prefix" "$check_exe" dump "$dll" "$out/windows"
"$native_check" dump "$so" "$out/linux"
"$native_check" compare "$out/linux" "$out/windows" --tolerance "$tolerance"
