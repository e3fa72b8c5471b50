#!/bin/sh
# usage: wine-display-run.sh PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program that opens windows: under wine (wine-run.sh) on a
# virtual X display of its own. Such runs take turns, in a prefix of their
# own whose wine processes end with each run, so that no wine process stays
# bound to a display that has gone.
set -eu
prefix=$1
shift
here=$(dirname "$0")
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.display.lock"
flock 9
status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$here/wine-run.sh" "$prefix" "$@" || status=$?
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
exit $status
