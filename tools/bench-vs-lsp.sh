#!/usr/bin/env bash
# The five speed comparisons with Debian's LSP modules, each on the programme
# and the sustained material, measured side by side in one run per case and
# pinned to one core. Prints one line per case and material: the median
# ratio and its range over the runs.
#
#   tools/bench-vs-lsp.sh [BUILD_DIR] [--module PATH] [--cpu N] [--seconds S] [--runs R]
# --module times another build of Velmoran6.so with this build's tool.
set -euo pipefail

build=build/release
cpu=2
seconds=10
runs=7
module=
while (($#)); do
  case "$1" in
    --module) module=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done

tool=$build/bin/velmoran
module=${module:-$build/bin/Velmoran6.so}
lsp=/usr/lib/vst/lsp-plugins
for f in "$tool" "$module" "$lsp/compressor-stereo.so" "$lsp/limiter-stereo.so"; do
  [[ -e $f ]] || { echo "missing: $f" >&2; exit 1; }
done

# name | program | our options | peer
cases=(
  "compressor, 2-in/2-out arrangement|0|--channels 2|compressor-stereo"
  "compressor, 6 inputs, 2 live|0|--channels 2 --arrangement none|compressor-stereo"
  "limiter, 2-in/2-out arrangement|1|--channels 2|limiter-stereo"
  "limiter, 6 inputs, 2 live|1|--channels 2 --arrangement none|limiter-stereo"
  "all five stages, 6 live, vs LSP compressor on 2|7|--channels 6|compressor-stereo"
)

printf '%-50s %-10s %s\n' case material "ratio: median (range)"
for entry in "${cases[@]}"; do
  IFS='|' read -r name program options peer <<<"$entry"
  read -ra opts <<<"$options"
  out=$(taskset -c "$cpu" "$tool" bench "$module" --program "$program" "${opts[@]}" \
    --against "$lsp/$peer.so" --seconds "$seconds" --runs "$runs")
  awk -v name="$name" '
    /^material:/ { material = $2; sub(",", "", material) }
    /^ratio/ { printf "%-50s %-10s %s %s %s %s\n", name, material, $(NF-4), $(NF-3), $(NF-2), $(NF-1) " " $NF }
  ' <<<"$out"
done
