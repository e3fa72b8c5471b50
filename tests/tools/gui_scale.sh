#!/bin/sh
# Runs inside xvfb-run: puts an Xft.dpi into the X server's resource
# database (when DPI is not empty), starts `velmoran gui` with a log of the
# host callbacks and the given gui options, writes the size of the editor's
# window into OUT ("size W H"), drags from (X, Y) of that window DY window
# pixels down (none when DY is 0) and ends the tool.
#   gui_scale.sh TOOL MODULE LOG OUT DPI X Y DY [GUI OPTIONS...]
tool="$1" module="$2" log="$3" out="$4" dpi="$5" x="$6" y="$7" dy="$8"
shift 8

if [ -n "$dpi" ]; then
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi" || exit 5
fi
"$tool" gui "$module" --log "$log" --seconds 60 "$@" >"$out" 2>&1 &
pid=$!
i=0
while ! grep -q '^window ' "$out" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then kill "$pid" 2>/dev/null; exit 3; fi
  sleep 0.05
done
win=$(sed -n 's/^window //p' "$out")
child=""
i=0
while [ -z "$child" ]; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then kill "$pid" 2>/dev/null; exit 4; fi
  sleep 0.05
  child=$(xwininfo -children -id "$win" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | head -n 1)
done
sleep 0.5
w=$(xwininfo -id "$child" | sed -n 's/^ *Width: *//p')
h=$(xwininfo -id "$child" | sed -n 's/^ *Height: *//p')
echo "size $w $h" >>"$out.extra"

if [ "$dy" -gt 0 ]; then
  at() { xdotool mousemove --window "$child" "$1" "$2"; sleep 0.05; }
  at "$x" "$y"
  xdotool mousedown 1; sleep 0.1
  d=0
  while [ "$d" -lt "$dy" ]; do
    d=$((d + 4))
    if [ "$d" -gt "$dy" ]; then d=$dy; fi
    at "$x" $((y + d))
  done
  xdotool mouseup 1
fi
# Until the tool has written nothing for a while.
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
kill -TERM "$pid" 2>/dev/null
wait "$pid"
echo "exit $?" >>"$out.extra"
cat "$out.extra" >>"$out"
rm -f "$out.extra"
exit 0
