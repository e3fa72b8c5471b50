#!/bin/sh
# Runs inside xvfb-run: opens the gallery window and sends it real X events
# with xdotool — a click on the knob, a drag of the knob and of the slider,
# typing into the text field — then stops the gallery. The gallery's report
# goes to the file named by $2.
#
# X delivers one client's events in the order they were sent, so a gesture
# needs no pause between its steps; what takes time on a loaded machine is
# the gallery getting to them. So each step waits for the gallery's report
# of the one before (its end of an edit, its change), never for a set time.
gallery="$1"
out="$2"
"$gallery" --window 300 >"$out" 2>&1 &
pid=$!
# await PATTERN COUNT: until the report holds COUNT lines matching PATTERN;
# gives up (exit 3) after a minute, naming what it waited for.
await() {
  i=0
  while n=$(grep -c -- "$1" "$out" 2>/dev/null); [ "${n:-0}" -lt "$2" ]; do
    i=$((i + 1))
    if [ "$i" -gt 1200 ]; then
      echo "timeout waiting for $2 × '$1'" >&2
      kill "$pid" 2>/dev/null
      exit 3
    fi
    sleep 0.05
  done
}
# The window is there once the gallery has printed its id, and takes the
# pointer's events once it is mapped.
await '^window ' 1
win=$(sed -n 's/^window //p' "$out")
i=0
while ! xwininfo -id "$win" 2>/dev/null | grep -q 'IsViewable'; do
  i=$((i + 1))
  if [ "$i" -gt 1200 ]; then echo "window $win never mapped" >&2; kill "$pid" 2>/dev/null; exit 3; fi
  sleep 0.05
done
at() { xdotool mousemove --window "$win" "$1" "$2"; }
# Click on the knob (centre 44, 44), then drag it 40 px to the right.
at 44 44
xdotool click 1
await '^end 1$' 1
xdotool mousedown 1
at 54 44; at 64 44; at 74 44; at 84 44
xdotool mouseup 1
await '^end 1$' 2
# Drag the slider handle (lead at 160 for 0) 64 px to the right.
at 166 44
xdotool mousedown 1
at 198 44; at 230 44
xdotool mouseup 1
await '^end 3$' 1
# Type into the text field and commit with Return.
at 80 139
xdotool click 1
xdotool key BackSpace BackSpace BackSpace BackSpace
xdotool type -- "-12,5"
xdotool key Return
await '^changed 6 ' 1
# Embedded as a host embeds it: a child of the gallery's window, and a
# refusal of a window that does not exist.
"$gallery" --child-of "$win" 0.3 >"$out.child" 2>&1
echo "childrc $? $(head -n 1 "$out.child")" >>"$out.extra"
"$gallery" --child-of 0x7ffffff0 0.3 >"$out.child" 2>&1
echo "badparentrc $? $(head -n 1 "$out.child")" >>"$out.extra"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
cat "$out.extra" >>"$out"
rm -f "$out.extra" "$out.child"
exit 0
