#!/bin/sh
# usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under wine in its own prefix, quietly. The first
# run makes the prefix (about ten seconds); runs at the same time wait for it.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
) 9>"$prefix.lock"
exec wine "$@"
