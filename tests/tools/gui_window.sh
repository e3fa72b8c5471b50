#!/bin/sh
# Runs inside xvfb-run: starts `velmoran gui` with a log of the host
# callbacks, finds the editor's window inside the tool's window and sends it
# real X events with xdotool, one gesture after another. A line
# "gesture NAME" goes into the log before each, so that the test can tell
# them apart; the coordinates come from the test (the document's rectangles).
#   gui_window.sh TOOL MODULE LOG OUT SHOT KNOB_X KNOB_Y EDIT_X EDIT_Y SWITCH_X SWITCH_Y RESET_X RESET_Y LOGKNOB_X LOGKNOB_Y
#                 RATIO_X RATIO_Y MAKEUP_X MAKEUP_Y EMPTY_X EMPTY_Y
#                 CHOOSER_X CHOOSER_Y ENTRY_X ENTRY_Y PROGRAM_SHOT
# (RATIO and MAKEUP: two more number fields; EMPTY: a point of the
# background, where a click hits no control; ENTRY: a program in the list
# that the chooser opens.)
# SHOT: where to put a picture of the editor's window (skipped when empty or
# without ImageMagick's import); PROGRAM_SHOT: the same once the program
# chooser's entry is clicked. The tool's exit code goes into OUT.
tool="$1" module="$2" log="$3" out="$4" shot="$5"
knobx="$6" knoby="$7" editx="$8" edity="$9"
shift 9
switchx="$1" switchy="$2" resetx="$3" resety="$4" logx="$5" logy="$6"
ratiox="$7" ratioy="$8" makeupx="$9"
shift 9
makeupy="$1" emptyx="$2" emptyy="$3" chooserx="$4" choosery="$5" entryx="$6" entryy="$7" programshot="$8"

"$tool" gui "$module" --log "$log" --seconds 60 >"$out" 2>&1 &
pid=$!
i=0
while ! grep -q '^window ' "$out" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then kill "$pid" 2>/dev/null; exit 3; fi
  sleep 0.05
done
win=$(sed -n 's/^window //p' "$out")
# The editor's own window, a child of the tool's, once the editor is open.
child=""
i=0
while [ -z "$child" ]; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then kill "$pid" 2>/dev/null; exit 4; fi
  sleep 0.05
  child=$(xwininfo -children -id "$win" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | head -n 1)
done
echo "child $child" >>"$out.extra"
sleep 0.5

# The picture first, with the pointer away from every control.
xdotool mousemove 1000 700
sleep 0.3
if [ -n "$shot" ] && command -v import >/dev/null 2>&1; then
  import -window "$child" "$shot"
fi

at() { xdotool mousemove --window "$child" "$1" "$2"; sleep 0.08; }
# A gesture is over once the tool has written nothing for a while, so that
# its last calls land before the next gesture's line even on a slow machine.
settle() {
  sleep 0.3
  i=0
  before=-1
  now=$(wc -c <"$log")
  while [ "$now" != "$before" ] && [ "$i" -lt 30 ]; do
    before=$now
    sleep 0.3
    now=$(wc -c <"$log")
    i=$((i + 1))
  done
}
gesture() { settle; echo "gesture $1" >>"$log"; }

gesture knob
at "$knobx" "$knoby"
xdotool mousedown 1; sleep 0.1
for d in 8 16 24 32 40; do at "$knobx" $((knoby - d)); done
xdotool mouseup 1

gesture logknob
at "$logx" "$logy"
xdotool mousedown 1; sleep 0.1
for d in 8 16 24 32 40; do at "$logx" $((logy - d)); done
xdotool mouseup 1

# The click selects the field's number: typing replaces it.
gesture typed
at "$editx" "$edity"
xdotool click 1; sleep 0.3
xdotool type --delay 40 -- "-12,37"; sleep 0.1
xdotool key Return

# Into a field and out again by a click elsewhere, without typing.
gesture away
at "$ratiox" "$ratioy"
xdotool click 1; sleep 0.3
at "$emptyx" "$emptyy"
xdotool click 1

gesture escape
at "$ratiox" "$ratioy"
xdotool click 1; sleep 0.3
xdotool type --delay 40 -- "9"; sleep 0.1
xdotool key Escape

# Tab commits the ratio and opens the next field, the compressor attack.
gesture tab
at "$ratiox" "$ratioy"
xdotool click 1; sleep 0.3
xdotool type --delay 40 -- "3"; sleep 0.1
xdotool key Tab; sleep 0.2
xdotool type --delay 40 -- "1.5"; sleep 0.1
xdotool key Return

# Ctrl+A selects the whole text, unit and all, and typing replaces it.
gesture selectall
at "$makeupx" "$makeupy"
xdotool click 1; sleep 0.3
xdotool key End ctrl+a; sleep 0.1
xdotool type --delay 40 -- "6"; sleep 0.1
xdotool key Return

# A double click on the number selects it (a word) again after End.
gesture word
at "$makeupx" "$makeupy"
xdotool click 1; sleep 0.3
xdotool key End; sleep 0.1
at $((makeupx - 16)) "$makeupy"
xdotool click --repeat 2 --delay 80 1; sleep 0.2
xdotool type --delay 40 -- "9"; sleep 0.1
xdotool key Return

gesture switch
at "$switchx" "$switchy"
xdotool click 1

gesture reset
at "$resetx" "$resety"
xdotool click 1

gesture program
at "$chooserx" "$choosery"
xdotool click 1; sleep 0.3
at "$entryx" "$entryy"
xdotool click 1
settle
xdotool mousemove 1000 700
sleep 0.3
if [ -n "$shot" ] && command -v import >/dev/null 2>&1; then
  import -window "$child" "$programshot"
fi

gesture done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
echo "exit $?" >>"$out.extra"
cat "$out.extra" >>"$out"
rm -f "$out.extra"
exit 0
