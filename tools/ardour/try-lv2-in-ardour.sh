#!/usr/bin/env bash
# Runs Velmoran's LV2 bundle in Debian's Ardour 7 without a display or sound
# card: ardour7-lua lists both plug-ins, inserts them on a stereo and a 5.1
# track, meters live input, sets parameters and reads the latency Ardour
# takes from them. Exits 0 when every check passes.
#
#   [VELMORAN_ARDOUR_BLOCK=N] tools/ardour/try-lv2-in-ardour.sh [BUNDLE] [WORKDIR]
#
# BUNDLE defaults to build/release/lib/lv2/velmoran.lv2. Ardour runs with
# HOME inside WORKDIR and LV2_PATH holding only a copy of the bundle.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
bundle="$(realpath "${1:-$repo/build/release/lib/lv2/velmoran.lv2}")"
work="${2:-$(mktemp -d /tmp/velmoran-ardour-lv2.XXXXXX)}"
block="${VELMORAN_ARDOUR_BLOCK:-256}"

fail() {
    echo "try-lv2-in-ardour: $*" >&2
    exit 1
}
[ -f "$bundle/manifest.ttl" ] || fail "no bundle at $bundle (cmake --build --preset release)"
command -v ardour7-lua >/dev/null || fail "ardour7-lua not found (apt-get install -y ardour)"

mkdir -p "$work"
work="$(realpath "$work")"
rm -rf "$work/lv2" "$work/home" "$work/session"
mkdir -p "$work/lv2" "$work/home"
cp -r "$bundle" "$work/lv2/"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export LV2_PATH="$work/lv2"

echo "== Ardour $(ardour7-lua -V 2>&1 | head -n 1)"
echo "== bundle $bundle, work directory $work, engine period $block samples"
timeout 120 ardour7-lua "$here/lv2-in-ardour.lua" "$work/session" velmoran-lv2 "$block" 2>&1 |
    tee "$work/lua.log" | grep -vE '^(\[INFO\]|\[WARNING\]: (Font|Colour))' || true
grep -q "RESULT: PASS" "$work/lua.log" || fail "the Lua run failed (log: $work/lua.log)"
echo "try-lv2-in-ardour: PASS"
