#!/usr/bin/env bash
# The LV2 bundle through the tools of hosts and pipelines, one check per
# call:  lv2_tools.sh CHECK BUNDLE_DIR VELMORAN_TOOL VST_MODULE
#   validate  the Turtle against the specifications lv2-dev installs
#   list      lv2ls and lv2info see both plug-ins, ports, presets, latency
#   lv2apply  lilv's file host renders as `velmoran render` does
#   ffmpeg    ffmpeg's lv2 filter renders as `velmoran render` does
# Exit 77 (skipped) when the tool is not installed.
set -euo pipefail
check=$1 dir=$(realpath "$2") tool=$3 module=$4
stereo=http://quillmark.example/velmoran/stereo
surround=http://quillmark.example/velmoran/surround
export LV2_PATH=$dir
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Hosts of others load our object: in sanitizer builds the runtime it needs
# comes first (VELMORAN_HOST_PRELOAD); their own leaks are not ours to find.
foreign() {
  if [ -n "${VELMORAN_HOST_PRELOAD:-}" ]; then
    LD_PRELOAD="$VELMORAN_HOST_PRELOAD" ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    "$@"
  fi
}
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
  foreign lv2apply -i "$work/demo/input.wav" -o "$work/lv2.wav" -c CThresh -24 -c LOn 1 "$surround" >/dev/null
  render "$work/ref.wav" --set CThresh=-24 --set LOn=on
  same "$work/lv2.wav" "$work/ref.wav"
  ;;
ffmpeg)
  need ffmpeg
  demo
  foreign ffmpeg -hide_banner -loglevel error -y -i "$work/demo/input.wav" \
    -af 'lv2=p=http\\://quillmark.example/velmoran/surround:c=CThresh=-18|CRatio=4|LOn=1' -c:a pcm_f32le "$work/ff.wav"
  render "$work/ref.wav" --program 0 --set CThresh=-18 --set CRatio=4 --set LOn=on
  same "$work/ff.wav" "$work/ref.wav"
  # Stereo: the first two channels through the stereo plug-in, program 6.
  ffmpeg -loglevel error -y -i "$work/demo/input.wav" -af 'pan=stereo|c0=c0|c1=c1' -c:a pcm_f32le "$work/stereo.wav"
  foreign ffmpeg -hide_banner -loglevel error -y -i "$work/stereo.wav" \
    -af 'lv2=p=http\\://quillmark.example/velmoran/stereo:c=LOn=1|SoftClip=1|COn=0|LThresh=-12' -c:a pcm_f32le \
    "$work/ff2.wav"
  "$tool" render "$work/stereo.wav" "$work/ref2.wav" --module "$module" --quiet --set LOn=on --set SoftClip=on \
    --set COn=off --set LThresh=-12 >/dev/null
  same "$work/ff2.wav" "$work/ref2.wav"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "ok: $check"
