#!/usr/bin/env bash
# Opens Velmoran's own editor inside Ardour 7's GUI on a virtual X display
# (Xvfb) and drives it with xdotool:
#
#   play   CThresh automation in Play mode: the editor's knob and number field
#          follow it while the transport rolls (screenshots at several times)
#   touch  all parameters in Touch mode, transport rolling: a knob drag, a
#          typed number and the reset button; the saved session file shows
#          what Ardour recorded
#   latch  the same gestures with the parameters in Latch mode
#
#   tools/ardour/editor-in-ardour.sh [MODULE] [WORKDIR]
#
# MODULE defaults to build/release/bin/Velmoran6.so; WORKDIR (default: a new
# directory under /tmp) receives the sessions, logs and screenshots. Ardour
# runs with HOME inside WORKDIR, so the user's Ardour configuration, plug-in
# cache and recent sessions are neither read nor changed. Exits 0 when every
# check passes; the screenshots stay in WORKDIR/shots either way.
#
# VELMORAN_ARDOUR_PHASES="play touch" runs a subset.
# VELMORAN_ARDOUR_TIME_DOMAIN=beats keeps Ardour's default (musical time) for
# the plug-in's automation lists; Ardour 7.3 then crashes on the first gesture
# while the transport rolls (see README).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
module="$(realpath "${1:-$repo/build/release/bin/Velmoran6.so}")"
work="${2:-$(mktemp -d /tmp/velmoran-ardour-gui.XXXXXX)}"
phases="${VELMORAN_ARDOUR_PHASES:-play touch latch}"
domain="${VELMORAN_ARDOUR_TIME_DOMAIN:-audio}"
scanner=/usr/lib/ardour7/ardour-vst-scanner
step_timeout=120

# Editor-window coordinates of the controls used below (resources/ui.xml,
# size="x,y,w,h"; the control of parameter p is the template's record p).
knob_cthresh=(14 155 49 49)   # KnobCThresh, parameter 6
knob_cratio=(66 155 49 49)    # KnobCRatio, parameter 7
edit_cthresh=(14 206 49 15)   # EditCThresh
button_reset=(312 85 77 20)   # ButtonGlobalReset

fail() {
    echo "editor-in-ardour: $*" >&2
    exit 1
}

[ -f "$module" ] || fail "no module at $module (cmake --preset release && cmake --build --preset release --target velmoran_module)"
for tool in ardour ardour7-lua Xvfb xdotool xwininfo import convert compare python3; do
    command -v "$tool" >/dev/null || fail "$tool not found (apt-get install -y ardour xvfb xdotool imagemagick x11-utils)"
done
[ -x "$scanner" ] || fail "Ardour's VST scanner not found at $scanner"

mkdir -p "$work"
work="$(realpath "$work")"
rm -rf "${work:?}/vst" "${work:?}/home" "${work:?}/sessions" "${work:?}/shots" "${work:?}/logs"
mkdir -p "$work/vst" "$work/home" "$work/sessions" "$work/shots" "$work/logs"
cp "$module" "$work/vst/Velmoran6.so"
# Ardour takes a scan cache entry for stale unless it is newer than the module.
touch -d "@$(($(date +%s) - 60))" "$work/vst/Velmoran6.so"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_DATA_HOME="$HOME/.local/share"
export LXVST_PATH="$work/vst"
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_DATA_HOME"

echo "== Ardour $(ardour7-lua -V 2>&1 | head -n 1)"
echo "== module $module"
echo "== work directory $work"

echo
echo "== ardour-vst-scanner"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$step_timeout" "$scanner" -f -v "$work/vst/Velmoran6.so" \
    >"$work/logs/scan.log" 2>&1 || fail "Ardour's VST scanner failed on the module (see $work/logs/scan.log)"
grep -o 'has_editor="[01]"' "$work/logs/scan.log" | head -n 1

# Ardour's first-run wizard looks for this file; the engine state lets the GUI
# start the dummy backend (48 kHz, period 256) without the Audio/MIDI dialog.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="256" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

xvfb_pid=""
ardour_pid=""
cleanup() {
    if [ -n "$ardour_pid" ] && kill -0 "$ardour_pid" 2>/dev/null; then
        kill "$ardour_pid" 2>/dev/null || true
        wait "$ardour_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# A free display number, chosen by the server itself.
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$work/logs/display" 2>"$work/logs/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/logs/display" ] && break
    sleep 0.1
done
[ -s "$work/logs/display" ] || fail "Xvfb did not start (see $work/logs/xvfb.log)"
DISPLAY=":$(head -n 1 "$work/logs/display")"
export DISPLAY
echo "== Xvfb on $DISPLAY, 1600x1000"

# Prints the id of the first visible window whose name matches $1, waiting
# up to $2 seconds.
wait_window() {
    local id
    for _ in $(seq $(($2 * 4))); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        ardour_alive || return 1
        sleep 0.25
    done
    return 1
}

ardour_alive() {
    [ -n "$ardour_pid" ] && kill -0 "$ardour_pid" 2>/dev/null
}

require_ardour() { # what was just done, log
    sleep 0.5
    ardour_alive || fail "Ardour is gone $1 (see $2)"
}

# Absolute position and size of window $1: "X Y W H".
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

# Centre of the bounding box of the pixels of colour $2 (r,g,b, ±6 each)
# inside the left half of screenshot $1: "X Y", or nothing.
find_colour() {
    convert "$1" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
magic, dims, depth, pixels = data.split(b"\n", 3)
w, h = map(int, dims.split())
r0, g0, b0 = map(int, sys.argv[1].split(","))
xs, ys = [], []
for y in range(h):
    row = pixels[y * w * 3:(y + 1) * w * 3]
    for x in range(w // 2):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        if abs(r - r0) <= 6 and abs(g - g0) <= 6 and abs(b - b0) <= 6:
            xs.append(x)
            ys.append(y)
if xs:
    print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
' "$2"
}

main_id=""
plugin_id=""
plugin_geom=()
editor_geom=()
focus=()

start_ardour() { # session file, log, main window name
    ardour -n -a "$1" >"$2" 2>&1 &
    ardour_pid=$!
    main_id="$(wait_window "$3" 90)" || fail "Ardour's main window did not appear (see $2)"
    # The session's engine connection and the editor canvas settle.
    sleep 3
    local g
    read -r -a g <<<"$(geometry "$main_id")"
    # Without a window manager keys go to the window under the pointer: a
    # point of the main window away from where the plug-in window opens.
    focus=($((g[0] + g[2] - 300)) $((g[1] + g[3] - 150)))
}

stop_ardour() {
    if ardour_alive; then
        kill "$ardour_pid"
        wait "$ardour_pid" 2>/dev/null || true
    fi
    ardour_pid=""
}

# The editor takes the keyboard focus while a number is typed and hands it
# to its parent window afterwards, so the focus goes back to the main window
# before each key for Ardour.
key_to_ardour() {
    xdotool mousemove "${focus[0]}" "${focus[1]}"
    xdotool windowfocus "$main_id"
    xdotool key "$@"
}

# The mixer page (Alt+M), then a double click on the plug-in's entry in the
# track's processor box: Ardour opens the plug-in's own editor when it has one.
open_editor() { # screenshot name prefix
    key_to_ardour alt+m
    sleep 2
    import -window root "$work/shots/$1-mixer.png"
    # Pre-fader plug-in entries are drawn in this colour (default theme).
    local at
    at="$(find_colour "$work/shots/$1-mixer.png" 105,49,49)"
    [ -n "$at" ] || fail "no plug-in entry found in the mixer ($work/shots/$1-mixer.png)"
    local xy
    read -r -a xy <<<"$at"
    xdotool mousemove "${xy[0]}" "${xy[1]}" click --repeat 2 --delay 80 1
    plugin_id="$(wait_window '^Velmoran: Velmoran' 30)" || fail "no plug-in window after a double click at $at"
    sleep 2
    read -r -a plugin_geom <<<"$(geometry "$plugin_id")"
    # The innermost child is the editor's own window (Ardour's frame, its X
    # embedding window, then the module's window).
    local child
    child="$(xwininfo -tree -id "$plugin_id" | awk '
        match($0, /^ +0x[0-9a-f]+ /) && match($0, /[0-9]+x[0-9]+\+/) {
            split(substr($0, RSTART, RLENGTH - 1), size, "x")
            depth = length($0) - length(substr($0, index($0, "0x")))
            if (size[1] > 1 && size[2] > 1 && depth > best) { best = depth; split($0, f, " "); id = f[1] }
        }
        END { print id }')"
    [ -n "$child" ] || fail "the plug-in window has no child window"
    read -r -a editor_geom <<<"$(geometry "$child")"
    echo "  plug-in window ${plugin_geom[2]}x${plugin_geom[3]} at ${plugin_geom[0]},${plugin_geom[1]};" \
        "editor's own window $child ${editor_geom[2]}x${editor_geom[3]} at ${editor_geom[0]},${editor_geom[1]}"
    if [ "${focus[0]}" -lt $((plugin_geom[0] + plugin_geom[2])) ] && [ "${focus[1]}" -lt $((plugin_geom[1] + plugin_geom[3])) ] &&
        [ "${focus[0]}" -ge "${plugin_geom[0]}" ] && [ "${focus[1]}" -ge "${plugin_geom[1]}" ]; then
        fail "the plug-in window covers the point used for Ardour's keys"
    fi
}

shot_plugin() { # file
    import -window root -crop "${plugin_geom[2]}x${plugin_geom[3]}+${plugin_geom[0]}+${plugin_geom[1]}" +repage "$1"
}

shot_editor_rect() { # file x y w h (editor coordinates)
    import -window root -crop "$4x$5+$((editor_geom[0] + $2))+$((editor_geom[1] + $3))" +repage "$1"
}

# Screen position of the centre of an editor rectangle: "X Y".
centre() {
    echo $((editor_geom[0] + $1 + $3 / 2)) $((editor_geom[1] + $2 + $4 / 2))
}

save_session() { # session file
    local before
    before="$(stat -c %Y.%s "$1" 2>/dev/null || echo 0)"
    sleep 1.1
    key_to_ardour ctrl+s
    for _ in $(seq 40); do
        [ "$(stat -c %Y.%s "$1")" != "$before" ] && return 0
        sleep 0.25
    done
    fail "Ardour did not save $1"
}

prepare_session() { # mode
    timeout "$step_timeout" ardour7-lua "$here/editor-session.lua" "$work/sessions/$1" "$1" "$1" "$domain" 2>&1 |
        grep -v '^$' >"$work/logs/$1-lua.log" || true
    grep -q '^RESULT: PASS' "$work/logs/$1-lua.log" || fail "preparing the $1 session failed (see $work/logs/$1-lua.log)"
}

failures=0
check() { # ok-flag description
    if [ "$1" = 1 ]; then
        echo "  [ok] $2"
    else
        echo "  [FAIL] $2"
        failures=$((failures + 1))
    fi
}

# Number of distinct images among the files given.
distinct_images() {
    local kinds=()
    local f k same
    for f in "$@"; do
        same=0
        for k in "${kinds[@]}"; do
            if [ "$(compare -metric AE "$f" "$k" null: 2>&1 || true)" = 0 ]; then
                same=1
                break
            fi
        done
        [ "$same" = 1 ] || kinds+=("$f")
    done
    echo "${#kinds[@]}"
}

run_play() {
    echo
    echo "== play: CThresh automation in Play mode"
    prepare_session play
    start_ardour "$work/sessions/play/play.ardour" "$work/logs/play-gui.log" '^play - Ardour'
    open_editor play
    shot_plugin "$work/shots/editor-in-ardour.png"
    # Stopped: nothing moves between two looks.
    shot_editor_rect "$work/shots/play-stopped-1.png" "${knob_cthresh[@]:0:2}" 49 66
    sleep 1
    shot_editor_rect "$work/shots/play-stopped-2.png" "${knob_cthresh[@]:0:2}" 49 66
    check "$([ "$(distinct_images "$work"/shots/play-stopped-*.png)" = 1 ] && echo 1 || echo 0)" \
        "transport stopped: the CThresh knob and field stay as they are"
    key_to_ardour space
    local i
    for i in 1 2 3 4 5 6; do
        sleep 0.3
        shot_editor_rect "$work/shots/play-rolling-$i.png" "${knob_cthresh[@]:0:2}" 49 66
    done
    shot_editor_rect "$work/shots/play-rolling-compressor.png" 8 118 270 109
    sleep 0.5
    shot_editor_rect "$work/shots/play-rolling-compressor-later.png" 8 118 270 109
    key_to_ardour space
    ardour_alive || fail "Ardour is gone (see $work/logs/play-gui.log)"
    local n
    n="$(distinct_images "$work"/shots/play-rolling-[0-9].png)"
    check "$([ "$n" -ge 3 ] && echo 1 || echo 0)" \
        "transport rolling: the CThresh knob and field follow the automation ($n different looks in 6 shots, 0.3 s apart)"
    convert "$work/shots/play-rolling-compressor.png" "$work/shots/play-rolling-compressor-later.png" -append \
        "$work/shots/editor-follows-automation.png"
    stop_ardour
}

# Knob drag, typed number, reset button, each with the transport rolling.
run_gestures() { # mode
    local mode=$1
    echo
    echo "== $mode: gestures in the editor, all parameters in ${mode^} mode"
    prepare_session "$mode"
    start_ardour "$work/sessions/$mode/$mode.ardour" "$work/logs/$mode-gui.log" "^$mode - Ardour"
    open_editor "$mode"
    key_to_ardour space
    sleep 1
    # Drag: straight up over the CRatio knob (linear drags take 200 pixels
    # for the whole range), 60 pixels in 30 steps.
    local xy
    read -r -a xy <<<"$(centre "${knob_cratio[@]}")"
    date +%s.%N >"$work/logs/$mode-drag-start"
    xdotool mousemove "${xy[0]}" "${xy[1]}" mousedown 1
    local step
    for step in $(seq 30); do
        sleep 0.04
        xdotool mousemove "${xy[0]}" $((xy[1] - 2 * step))
    done
    sleep 0.2
    ardour_alive || fail "Ardour is gone during the CRatio drag (see $work/logs/$mode-gui.log)"
    shot_plugin "$work/shots/$mode-during-drag.png"
    xdotool mouseup 1
    require_ardour "after the CRatio drag" "$work/logs/$mode-gui.log"
    sleep 0.5
    # Typed number: -20 dB into EditCThresh (the caret starts at the end).
    read -r -a xy <<<"$(centre "${edit_cthresh[@]}")"
    xdotool mousemove "${xy[0]}" "${xy[1]}" click 1
    sleep 0.3
    local keys=(End)
    for _ in $(seq 12); do
        keys+=(BackSpace)
    done
    xdotool key --delay 30 "${keys[@]}"
    xdotool type --delay 60 -- "-20"
    sleep 0.3
    shot_plugin "$work/shots/$mode-typed.png"
    xdotool key Return
    require_ardour "after the typed number" "$work/logs/$mode-gui.log"
    sleep 0.5
    shot_plugin "$work/shots/$mode-after-typed.png"
    # Reset button.
    read -r -a xy <<<"$(centre "${button_reset[@]}")"
    xdotool mousemove "${xy[0]}" "${xy[1]}" click 1
    require_ardour "after the reset button" "$work/logs/$mode-gui.log"
    sleep 0.5
    shot_plugin "$work/shots/$mode-after-reset.png"
    sleep 0.5
    key_to_ardour space
    sleep 1.5
    ardour_alive || fail "Ardour is gone during the $mode gestures (see $work/logs/$mode-gui.log)"
    save_session "$work/sessions/$mode/$mode.ardour"
    shot_plugin "$work/shots/$mode-after-stop.png"
    stop_ardour
    echo "  automation Ardour saved in $work/sessions/$mode/$mode.ardour:"
    local result
    result="$(python3 "$here/editor-automation.py" "$mode" "$work/sessions/$mode/$mode.ardour")" || true
    echo "$result" | grep -v '^CHECK' | sed 's/^/    /'
    local ok description
    while read -r _ ok description; do
        check "$ok" "$description"
    done < <(echo "$result" | grep '^CHECK')
}

for phase in $phases; do
    case "$phase" in
    play) run_play ;;
    touch | latch) run_gestures "$phase" ;;
    *) fail "unknown phase $phase" ;;
    esac
done

echo
echo "screenshots in $work/shots"
if [ "$failures" -eq 0 ]; then
    echo "editor-in-ardour: PASS"
else
    echo "editor-in-ardour: FAIL ($failures checks)"
    exit 1
fi
