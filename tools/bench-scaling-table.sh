#!/usr/bin/env bash
# Regenerates the scaling table of bench/README.md: the cost of each stage
# and of the chain as a ratio against a plain copy of the same buffers, over
# channels, block sizes and sample rates (bench/processing/ScalingBench.cpp),
# medians of three repetitions, pinned to one core.
#
#   tools/bench-scaling-table.sh [BUILD_DIR] [--cpu N] [--print]
# --print writes the table to stdout instead of into bench/README.md.
set -euo pipefail

build=build/release
cpu=2
print=0
while (($#)); do
  case "$1" in
    --cpu) cpu=$2; shift 2 ;;
    --print) print=1; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
bench=$build/bin/bench_processing
[[ -x $bench ]] || { echo "missing: $bench (build with benchmarks on)" >&2; exit 1; }
readme=$(dirname "$0")/../bench/README.md

csv=$(taskset -c "$cpu" "$bench" --benchmark_filter='^scaling/' --benchmark_min_time=0.05 \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)

table=$(awk -F, -v cpuName="$(lscpu | sed -n 's/^Model name: *//p' | head -1)" '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, p, "/")  # scaling stage channels block rate
    t[p[2], p[3], p[4], p[5]] = $4
    if (!(p[2] in seen)) { seen[p[2]] = 1; stages[++ns] = p[2] }
  }
  END {
    nc = split("1 2 6", ch, " "); nb = split("32 64 512 4096", bl, " "); nr = split("44100 96000 192000", rt, " ")
    printf "Cost per frame against a plain copy of the same buffers (copy = 1), "
    printf "medians of three runs on %s, one core.\n", cpuName
    for (r = 1; r <= nr; ++r) {
      printf "\n**%g kHz**\n\n| stage |", rt[r] / 1000
      for (c = 1; c <= nc; ++c) for (b = 1; b <= nb; ++b) printf " %s ch, %s |", ch[c], bl[b]
      printf "\n|---|"
      for (c = 1; c <= nc; ++c) for (b = 1; b <= nb; ++b) printf "---:|"
      printf "\n"
      for (s = 1; s <= ns; ++s) {
        if (stages[s] == "copy") continue
        printf "| %s |", stages[s]
        for (c = 1; c <= nc; ++c) for (b = 1; b <= nb; ++b) {
          copy = t["copy", ch[c], bl[b], rt[r]]; v = t[stages[s], ch[c], bl[b], rt[r]]
          if (copy > 0 && v > 0) printf " %.1f |", v / copy; else printf " – |"
        }
        printf "\n"
      }
      printf "| copy, ns per frame |"
      for (c = 1; c <= nc; ++c) for (b = 1; b <= nb; ++b) printf " %.2f |", t["copy", ch[c], bl[b], rt[r]] * 1000 / 8192
      printf "\n"
    }
  }' <<<"$csv")

if ((print)); then
  printf '%s\n' "$table"
  exit 0
fi
begin='<!-- scaling table: tools/bench-scaling-table.sh writes what follows -->'
end='<!-- end of scaling table -->'
grep -qF "$begin" "$readme" || { echo "no scaling table markers in $readme" >&2; exit 1; }
tmp=$(mktemp)
awk -v begin="$begin" -v end="$end" -v table="$table" '
  $0 == begin { print; print table; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }' "$readme" >"$tmp"
mv "$tmp" "$readme"
echo "updated $readme"
