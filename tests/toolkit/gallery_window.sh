#!/bin/sh
# Runs inside xvfb-run: opens the gallery window and sends it real X events
# with xdotool — a click on the knob, a drag of the knob and of the slider,
# typing into the text field — then stops the gallery. The gallery's report
# goes to the file named by $2.
gallery="$1"
out="$2"
"$gallery" --window 20 >"$out" 2>&1 &
pid=$!
# The window is there once the gallery has printed its id.
i=0
while ! grep -q '^window ' "$out" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 100 ]; then kill "$pid" 2>/dev/null; exit 3; fi
  sleep 0.05
done
win=$(sed -n 's/^window //p' "$out")
sleep 0.3
at() { xdotool mousemove --window "$win" "$1" "$2"; sleep 0.1; }
# Click on the knob (centre 44, 44), then drag it 40 px to the right.
at 44 44
xdotool click 1; sleep 0.2
xdotool mousedown 1; sleep 0.1
at 54 44; at 64 44; at 74 44; at 84 44
xdotool mouseup 1; sleep 0.2
# Drag the slider handle (lead at 160 for 0) 64 px to the right.
at 166 44
xdotool mousedown 1; sleep 0.1
at 198 44; at 230 44
xdotool mouseup 1; sleep 0.2
# Type into the text field and commit with Return.
at 80 139
xdotool click 1; sleep 0.2
xdotool key BackSpace BackSpace BackSpace BackSpace; sleep 0.1
xdotool type --delay 50 -- "-12,5"; sleep 0.1
xdotool key Return; sleep 0.4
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
