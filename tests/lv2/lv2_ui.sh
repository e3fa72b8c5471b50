#!/bin/sh
# Runs inside xvfb-run: opens the LV2 editor in the tests' UI host, takes a
# picture of it, drags a knob and clicks a switch with real X events.
#   lv2_ui.sh HOST LOG OUT SHOT SCALE KNOB_X KNOB_Y SWITCH_X SWITCH_Y
host="$1" log="$2" out="$3" shot="$4" scale="$5" knobx="$6" knoby="$7" switchx="$8" switchy="$9"

"$host" "$log" 6 "$scale" >"$out" 2>&1 &
pid=$!
i=0
while ! grep -q '^widget ' "$out" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then kill "$pid" 2>/dev/null; exit 3; fi
  sleep 0.05
done
widget=$(sed -n 's/^widget //p' "$out")
sleep 0.5
xdotool mousemove 1000 700
sleep 0.3
if [ -n "$shot" ] && command -v import >/dev/null 2>&1; then
  import -window "$widget" "$shot"
fi
at() { xdotool mousemove --window "$widget" "$1" "$2"; sleep 0.08; }
echo "gesture knob" >>"$log"
at "$knobx" "$knoby"
xdotool mousedown 1; sleep 0.1
for d in 8 16 24 32 40; do at "$knobx" $((knoby - d)); done
xdotool mouseup 1
sleep 0.5
echo "gesture switch" >>"$log"
at "$switchx" "$switchy"
xdotool click 1
sleep 0.5
echo "gesture done" >>"$log"
wait "$pid"
echo "rc $?" >>"$out"
