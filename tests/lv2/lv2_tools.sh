#!/usr/bin/env bash
# The LV2 bundle through the tools of hosts and pipelines, one check per
# call:  lv2_tools.sh CHECK BUNDLE_DIR VELMORAN_TOOL VST_MODULE
#   validate  the Turtle against the specifications lv2-dev installs
#   list      lv2ls and lv2info see both plug-ins, ports, presets, latency
#   lv2apply  lilv's file host renders as `velmoran render` does
#   ffmpeg    ffmpeg's lv2 filter renders as `velmoran render` does
#   jalv      jalv, headless, runs both plug-ins on a JACK server of this
#             check's own (dummy backend): controls set, presets loaded,
#             a tone compressed, the latency handed on to JACK
#   pipewire  the README's filter-chain file in a PipeWire daemon of this
#             check's own beside the distribution's configuration
#   jalv_editor  jalv.gtk3 embeds the editor and runs the stereo plug-in,
#             under an Xvfb of its own; the picture of the window goes into
#             the current folder
# Exit 77 (skipped) when the tool is not installed.
set -euo pipefail
check=$1 dir=$(realpath "$2") tool=$3 module=$4
stereo=http://quillmark.example/velmoran/stereo
surround=http://quillmark.example/velmoran/surround
export LV2_PATH=$dir
work=$(mktemp -d)
started=()
# What this check started and is still running ends with it, each by its id,
# the last started first (the JACK server last).
finish() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    if kill "${started[i]}" 2>/dev/null; then wait "${started[i]}" 2>/dev/null || true; fi
  done
  rm -rf "$work"
  # What the JACK server of this check's own name left in shared memory
  # (killed clients leave their semaphores behind).
  rm -f /dev/shm/jack_sem.*_velmoran-check-$$_* /dev/shm/jack_velmoran-check-$$_*
}
trap finish EXIT

# Hosts of others load our object: in sanitizer builds the runtime it needs
# comes first (VELMORAN_HOST_PRELOAD); their own leaks are not ours to find.
# Run as `env "${foreign[@]}" HOST ...`, so that a host started in the
# background is $! itself (signals reach it, not a shell around it).
foreign=()
if [ -n "${VELMORAN_HOST_PRELOAD:-}" ]; then
  # verify_asan_link_order: stdbuf puts its own library before it.
  foreign=(LD_PRELOAD="$VELMORAN_HOST_PRELOAD" ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0)
fi
need() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }; }
fail() { echo "FAILED: $*" >&2; exit 1; }
demo() { "$tool" demo "$work/demo" --seconds 2 >/dev/null; }
render() { "$tool" render "$work/demo/input.wav" "$1" --module "$module" --quiet "${@:2}" >/dev/null; }
# The samples of two files, whatever their headers.
same() {
  ffmpeg -loglevel error -y -i "$1" -f f32le "$1.raw"
  ffmpeg -loglevel error -y -i "$2" -f f32le "$2.raw"
  cmp "$1.raw" "$2.raw" || fail "$1 and $2 differ"
}

# Polls a condition every tenth of a second for at most $1 seconds.
within() {
  local tenths=$(($1 * 10))
  shift
  until "$@"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}
# A JACK server of this check's own, on no sound card, and a tone of JACK's
# example client on it (its ports tone:output1 and tone:output2).
jack_with_tone() {
  export JACK_DEFAULT_SERVER=velmoran-check-$$ JACK_NO_START_SERVER=1
  jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  started+=($!)
  jack_wait -w -t 20 >"$work/jack_wait.log" 2>&1 || fail "jackd did not start: $(cat "$work/jackd.log")"
  jack_simple_client tone >"$work/tone.log" 2>&1 &
  started+=($!)
  within 20 sh -c 'jack_lsp | grep -q "^tone:output2$"' || fail "no tone: $(cat "$work/tone.log")"
}
# Whether process $1 has ended (it may not have been waited for yet).
ended() { ! ps -o stat= -p "$1" | grep -q '^[^Z]'; }
# The playback latency JACK gives a port ("PORT FRAMES").
jack_latency() { jack_lsp -l "$1" | grep -q "playback latency = \[ $2 $2 \]"; }

case $check in
validate)
  need sord_validate
  mapfile -t specs < <(dpkg -L lv2-dev | grep '\.ttl$')
  out=$(sord_validate "${specs[@]}" "$dir"/velmoran.lv2/*.ttl 2>&1) || fail "$out"
  echo "$out"
  grep -q "Found 0 errors" <<<"$out" || fail "sord_validate: $out"
  ;;
list)
  need lv2ls
  [ "$(lv2ls | sort)" = "$(printf '%s\n' "$stereo" "$surround")" ] || fail "lv2ls: $(lv2ls)"
  for uri in $stereo $surround; do
    info=$(lv2info "$uri")
    grep -q "Has latency:       yes, reported by port 23" <<<"$info" || fail "$uri: no latency port"
    for name in "soft compression" "noise gate" "all velmoran active"; do
      grep -q "^	         $name\$" <<<"$info" || fail "$uri: preset $name missing"
    done
    for symbol in AGOn CThresh LRelease SoftClip CReduction LActive latency in_1 out_2; do
      grep -q "Symbol:      $symbol\$" <<<"$info" || fail "$uri: port $symbol missing"
    done
  done
  [ "$(lv2info "$surround" | grep -c 'AudioPort')" = 12 ] || fail "the 5.1 plug-in has not 12 audio ports"
  ;;
lv2apply)
  need lv2apply
  need ffmpeg
  demo
  env "${foreign[@]}" lv2apply -i "$work/demo/input.wav" -o "$work/lv2.wav" -c CThresh -24 -c LOn 1 "$surround" >/dev/null
  render "$work/ref.wav" --set CThresh=-24 --set LOn=on
  same "$work/lv2.wav" "$work/ref.wav"
  ;;
ffmpeg)
  need ffmpeg
  demo
  env "${foreign[@]}" ffmpeg -hide_banner -loglevel error -y -i "$work/demo/input.wav" \
    -af 'lv2=p=http\\://quillmark.example/velmoran/surround:c=CThresh=-18|CRatio=4|LOn=1' -c:a pcm_f32le "$work/ff.wav"
  render "$work/ref.wav" --program 0 --set CThresh=-18 --set CRatio=4 --set LOn=on
  same "$work/ff.wav" "$work/ref.wav"
  # Stereo: the first two channels through the stereo plug-in, program 6.
  ffmpeg -loglevel error -y -i "$work/demo/input.wav" -af 'pan=stereo|c0=c0|c1=c1' -c:a pcm_f32le "$work/stereo.wav"
  env "${foreign[@]}" ffmpeg -hide_banner -loglevel error -y -i "$work/stereo.wav" \
    -af 'lv2=p=http\\://quillmark.example/velmoran/stereo:c=LOn=1|SoftClip=1|COn=0|LThresh=-12' -c:a pcm_f32le \
    "$work/ff2.wav"
  "$tool" render "$work/stereo.wav" "$work/ref2.wav" --module "$module" --quiet --set LOn=on --set SoftClip=on \
    --set COn=off --set LThresh=-12 >/dev/null
  same "$work/ff2.wav" "$work/ref2.wav"
  # The README's stereo example as it stands (ffmpeg's own output format),
  # against the render the README says it equals.
  readme=$(dirname "$0")/../../README.md
  example=$(sed -n "s/^ffmpeg -i in.wav -af '\(.*\)' out.wav$/\1/p" "$readme")
  read -ra claimed < <(sed -n "s/^\`velmoran render in.wav out.wav \(.*\)\`$/\1/p" "$readme")
  if [ -z "$example" ] || ((${#claimed[@]} == 0)); then fail "no ffmpeg example in the README"; fi
  ffmpeg -loglevel error -y -i "$work/demo/input.wav" -af 'pan=stereo|c0=c0|c1=c1' "$work/in.wav"
  env "${foreign[@]}" ffmpeg -hide_banner -loglevel error -y -i "$work/in.wav" -af "$example" "$work/out.wav"
  "$tool" render "$work/in.wav" "$work/ref3.wav" --module "$module" --quiet "${claimed[@]}" >/dev/null
  same "$work/out.wav" "$work/ref3.wav"
  ;;
jalv)
  for t in jalv jackd jack_wait jack_lsp jack_connect jack_simple_client stdbuf; do need $t; done
  jack_with_tone
  # The factory programs as the VST module tells them, one line each:
  # "NUMBER DELAY NAME", and "NUMBER SYMBOL VALUE" in programs.txt (switches
  # as 1 and 0, values as the module shows them).
  "$tool" info "$module" | awk -v values="$work/programs.txt" '
    /^programs:/ { on = 1; next }
    on && /^ +[0-9]+  / { n = $1; name = $0; sub(/^ +[0-9]+  +/, "", name); sub(/ +delay .*/, "", name)
                          match($0, /delay [0-9]+/); print n, substr($0, RSTART + 6, RLENGTH - 6), name; next }
    on { while (match($0, /[A-Za-z]+(\/Off)?=[^ ]+/)) { pair = substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH)
           split(pair, kv, "="); sub(/\/Off$/, "", kv[1]); v = kv[2] == "On" ? "1.00" : kv[2] == "Off" ? "0.00" : kv[2]
           print n, kv[1], v > values } }' >"$work/programs"
  [ "$(wc -l <"$work/programs")" = 10 ] || fail "the module's programs: $(cat "$work/programs")"

  # jalv's console: commands on its input, answers on its output. ask sends
  # a command and waits (10 s at most) for a line of the answer to match $2;
  # the answer is then in $answer.
  ask() {
    local from until=$2
    from=$(($(wc -c <"$work/$name.out") + 1))
    echo "$1" >&"$in"
    answered() { answer=$(tail -c +"$from" "$work/$name.out") && grep -Eq "$until" <<<"$answer"; }
    within 10 answered || fail "$name: no answer to '$1': $(tail -c +"$from" "$work/$name.out")"
  }
  # The value jalv shows for a port ($answer holds "SYMBOL = VALUE" lines).
  shown() { awk -F ' = ' -v s="$1" '{ sub(/^> /, "") } $1 == s { v = $2 } END { print v }' <<<"$answer"; }
  below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
  reduction() { ask monitors '^latency = ' && shown CReduction; }
  compressing() { below "$(reduction)" -1; }
  released() { below -0.1 "$(reduction)"; }

  for plugin in "stereo $stereo 2 1 2" "surround $surround 6 3 6"; do
    read -r name uri channels tone1 tone2 <<<"$plugin"
    mkfifo "$work/$name.in"
    # jalv's output is there before its input is opened below: jalv's own
    # redirection waits on the pipe's reader side, and ask reads the output
    # at once.
    : >"$work/$name.out"
    # The compressor's threshold set below the tone to come, its ratio high.
    env "${foreign[@]}" stdbuf -oL jalv -x -n "$name" -c CThresh=-30 -c CRatio=8 "$uri" <"$work/$name.in" >"$work/$name.out" \
      2>"$work/$name.err" &
    started+=($!)
    jalv=$!
    exec {in}>"$work/$name.in"
    ask controls '^SoftClip = '
    [ "$(shown CThresh)/$(shown CRatio)" = "-30.000000/8.000000" ] || fail "$name: -c did not set the controls: $answer"
    for direction in in out; do
      [ "$(jack_lsp | grep -c "^$name:${direction}_[0-9]$")" = "$channels" ] ||
        fail "$name: not $channels audio ${direction}puts in JACK: $(jack_lsp)"
    done

    # The tone into one channel (for 5.1 the centre and the right surround):
    # the channels are linked, the compressor reduces; a threshold set from
    # the console above the tone releases it.
    jack_connect tone:output1 "$name:in_$tone1"
    jack_connect tone:output2 "$name:in_$tone2"
    within 20 compressing || fail "$name: the tone is not compressed: reduction $(reduction) dB"
    ask "set CThresh 0" '^>'
    within 20 released || fail "$name: the threshold set did not reach the plug-in: reduction $(reduction) dB"

    # The latency port handed on to JACK: the compressor's look-ahead, then
    # the limiter's added.
    jack_latency "$name:out_1" 95 || fail "$name: JACK has not the compressor's delay: $(jack_lsp -l "$name:out_1")"
    ask "set LOn 1" '^>'
    within 20 jack_latency "$name:out_1" 190 || fail "$name: the limiter's delay did not reach JACK: $(jack_lsp -l "$name:out_1")"

    # The presets: listed by the programs' names; each one loaded sets the
    # program's values and the program's delay reaches JACK (from a preset
    # of another delay before it, so that a stale value cannot pass).
    ask presets 'preset/9 '
    listed=$(sed -n 's|^\(> \)\{0,1\}http://quillmark.example/velmoran/preset/\([0-9]\) (\(.*\))$|\2 \3|p' <<<"$answer" |
      sort -n)
    [ "$listed" = "$(cut -d ' ' -f 1,3- "$work/programs")" ] || fail "$name: presets listed: $listed"
    while read -r number delay _; do
      if [ "$delay" = 0 ]; then other=7 otherdelay=285; else other=2 otherdelay=0; fi
      ask "preset http://quillmark.example/velmoran/preset/$other" '^>'
      within 20 jack_latency "$name:out_1" $otherdelay || fail "$name: preset $other: $(jack_lsp -l "$name:out_1")"
      ask "preset http://quillmark.example/velmoran/preset/$number" '^>'
      within 20 jack_latency "$name:out_1" "$delay" ||
        fail "$name: preset $number's delay $delay did not reach JACK: $(jack_lsp -l "$name:out_1")"
      ask controls '^(> )?SoftClip = '
      got=$(awk -F ' = ' -v n="$number" '{ sub(/^> /, "") } NF == 2 { printf "%s %s %.2f\n", n, $1, $2 }' <<<"$answer")
      [ "$got" = "$(grep "^$number " "$work/programs.txt")" ] ||
        fail "$name: preset $number's values: $(diff <(echo "$got") <(grep "^$number " "$work/programs.txt"))"
    done <"$work/programs"

    # Its input closed, jalv closes the plug-in and ends.
    exec {in}>&-
    within 20 ended "$jalv" || fail "$name: jalv does not end when its input ends"
    rc=0
    wait "$jalv" || rc=$?
    [ "$rc" = 0 ] || fail "$name: jalv ended with $rc: $(cat "$work/$name.err")"
    if grep -i 'error' "$work/$name.err" "$work/$name.out"; then fail "$name: jalv reported errors"; fi
  done
  ;;
pipewire)
  for t in pipewire pw-dump python3; do need $t; done
  [ -f /usr/share/pipewire/pipewire.conf ] || need /usr/share/pipewire/pipewire.conf
  # The file as the README gives it, where a user puts it.
  mkdir -p "$work/config/pipewire.conf.d" "$work/run"
  cp /usr/share/pipewire/pipewire.conf "$work/config/"
  awk '/^# ~\/.config\/pipewire\/pipewire.conf.d\/velmoran-limiter.conf$/ { on = 1 } on && /^```/ { exit } on' \
    "$(dirname "$0")/../../README.md" >"$work/config/pipewire.conf.d/velmoran-limiter.conf"
  grep -q filter-chain "$work/config/pipewire.conf.d/velmoran-limiter.conf" || fail "no PipeWire example in the README"
  export XDG_RUNTIME_DIR=$work/run PIPEWIRE_RUNTIME_DIR=$work/run
  # No session bus here: the modules that want one say so and go on.
  env "${foreign[@]}" PIPEWIRE_CONFIG_DIR="$work/config" pipewire >"$work/pipewire.log" 2>&1 &
  started+=($!)
  daemon=$!
  up() { [ -S "$work/run/pipewire-0" ] || { ended "$daemon" && fail "pipewire ended: $(cat "$work/pipewire.log")"; }; }
  within 20 up || fail "pipewire did not start: $(cat "$work/pipewire.log")"
  # The limiter's device, its plug-in's controls as the file sets them, and
  # the stream that plays into the default output.
  dumped() { timeout 10 pw-dump -r pipewire-0 >"$work/dump.json" 2>"$work/dump.err" && grep -q effect_output.velmoran "$work/dump.json"; }
  within 20 dumped || fail "no Velmoran limiter in PipeWire: $(cat "$work/pipewire.log" "$work/dump.err")"
  python3 - "$work/dump.json" <<'PY' || fail "the limiter in PipeWire: $(cat "$work/pipewire.log")"
import json, sys
nodes = {o["info"]["props"].get("node.name"): o["info"] for o in json.load(open(sys.argv[1]))
         if o["type"] == "PipeWire:Interface:Node"}
sink, stream = nodes["effect_input.velmoran"], nodes["effect_output.velmoran"]
assert sink["props"]["media.class"] == "Audio/Sink", sink["props"]
assert sink["props"]["node.description"] == "Velmoran limiter", sink["props"]
assert stream["props"]["media.class"] == "Stream/Output/Audio", stream["props"]
controls = {}
for props in sink["params"]["Props"]:
    pairs = props.get("params", [])
    controls.update(zip(pairs[0::2], pairs[1::2]))
want = {"velmoran:COn": 0.0, "velmoran:LOn": 1.0, "velmoran:LThresh": -1.0, "velmoran:LRelease": 50.0,
        "velmoran:CThresh": -12.289997}
for name, value in want.items():
    assert abs(controls[name] - value) < 1e-4, (name, controls.get(name))
assert len([c for c in controls if c.startswith("velmoran:")]) == 19, controls
PY
  ;;
jalv_editor)
  for t in jalv.gtk3 jackd jack_wait jack_lsp jack_connect jack_simple_client stdbuf xvfb-run xdotool xwininfo import \
    compare; do
    need $t
  done
  # With the sanitizer runtime preloaded GTK's start-up deadlocks in glibc's
  # message catalogue lock before any plug-in is loaded; the editor's
  # sanitizer run is then the tests' own UI host's (Lv2Editor).
  rc=0
  timeout 20 env "${foreign[@]}" jalv.gtk3 --help >/dev/null 2>&1 || rc=$?
  if [ "$rc" = 124 ]; then
    echo "skipped: jalv.gtk3 does not start with the sanitizer runtime preloaded"
    exit 77
  fi
  if [ -z "${VELMORAN_OWN_DISPLAY:-}" ]; then
    rm -rf "$work"
    VELMORAN_OWN_DISPLAY=1 exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
  fi
  # The rectangle "x,y,w,h" of a control, as the editor's document lays it out.
  read -r knobx knoby knobw knobh < <(sed -n 's/.*name="KnobCThresh" size="\([0-9,]*\)".*/\1/p' \
    "$(dirname "$0")/../../resources/ui.xml" | tr , ' ')
  read -r switchx switchy _ switchh < <(sed -n 's/.*name="SwitchLOn" size="\([0-9,]*\)".*/\1/p' \
    "$(dirname "$0")/../../resources/ui.xml" | tr , ' ')

  jack_with_tone
  # Control outputs printed as they change: the meters tell what the plug-in
  # received. The compressor's threshold below the tone to come.
  env "${foreign[@]}" stdbuf -oL jalv.gtk3 --print-controls -c CThresh=-20 -c EOn=1 "$stereo" >"$work/jalv.out" 2>"$work/jalv.err" &
  started+=($!)
  jalv=$!
  shown() { top=$(xdotool search --name '^Velmoran$' 2>/dev/null | head -n 1) && [ -n "$top" ]; }
  within 60 shown || fail "no jalv window: $(cat "$work/jalv.err")"
  # The editor: the deepest window inside jalv's, with the size it draws at.
  embedded() {
    editor=$(xwininfo -tree -id "$top" | awk '/^ *0x/ { match($0, /^ */); if (RLENGTH > d) { d = RLENGTH; id = $1 } }
      END { print id }')
    [ -n "$editor" ] && xwininfo -id "$editor" | grep -q 'Map State: IsViewable'
  }
  within 30 embedded || fail "the editor is not embedded in jalv's window: $(xwininfo -tree -id "$top")"
  "$tool" snapshot "$work/drawn.png" --module "$module" --quiet --set CThresh=-20 --set EOn=on >/dev/null
  [ "$(xwininfo -id "$editor" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = \
    "$(identify -format '%wx%h' "$work/drawn.png")" ] || fail "the editor's window is not the editor's size"
  # The window shows what the editor draws for these values (below 1 % of
  # the pixels apart), once it has drawn them.
  xdotool mousemove 1000 700
  pixels=$(identify -format '%[fx:w*h]' "$work/drawn.png")
  same_picture() {
    import -window "$editor" lv2-jalv.png
    differing=$(compare -metric AE -fuzz 3% lv2-jalv.png "$work/drawn.png" null: 2>&1 || true)
    [ "${differing%%.*}" -lt $((pixels / 100)) ] 2>/dev/null
  }
  within 20 same_picture || fail "the window differs from the editor's picture in $differing of $pixels pixels"

  # The tone into the plug-in: the compressor reduces.
  jack_connect tone:output1 Velmoran:in_1
  jack_connect tone:output2 Velmoran:in_2
  reduction() { awk -F ' = ' '$1 == "CReduction" { v = $2 } END { print v + 0 }' "$work/jalv.out"; }
  reducing() { awk -v r="$(reduction)" 'BEGIN { exit !(r < -1) }'; }
  within 20 reducing || fail "the tone is not compressed: reduction $(reduction) dB"
  # The threshold's knob dragged up by 40 pixels, 12 dB, above the tone.
  x=$((knobx + knobw / 2)) y=$((knoby + knobh / 2))
  xdotool mousemove --window "$editor" $x $y mousedown 1 mousemove --window "$editor" $x $((y - 10)) \
    mousemove --window "$editor" $x $((y - 20)) mousemove --window "$editor" $x $((y - 30)) \
    mousemove --window "$editor" $x $((y - 40)) mouseup 1
  released() { awk -v r="$(reduction)" 'BEGIN { exit !(r > -0.1) }'; }
  within 20 released || fail "the drag did not reach the plug-in: reduction $(reduction) dB"

  # The limiter switched on: the latency port tells jalv, jalv tells JACK.
  jack_latency Velmoran:out_1 95 || fail "jalv does not report the compressor's look-ahead: $(jack_lsp -l Velmoran:out_1)"
  xdotool mousemove --window "$editor" $((switchx + 8)) $((switchy + switchh / 2)) click 1
  within 20 jack_latency Velmoran:out_1 190 || fail "the limiter's look-ahead did not reach JACK: $(jack_lsp -l Velmoran:out_1)"

  # jalv closes the editor and the plug-in and ends as on a user's ^C.
  kill -INT "$jalv"
  within 20 ended "$jalv" || fail "jalv does not end on ^C"
  rc=0
  wait "$jalv" || rc=$?
  [ "$rc" = 0 ] || fail "jalv ended with $rc: $(cat "$work/jalv.err")"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "ok: $check"
