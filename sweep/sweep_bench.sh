#!/usr/bin/env bash
# Not a test: the rows per second of lodex-sweep over the shipped base set,
# for the worker counts given (default 1, 2 and every core), and the time of
# the largest count's run.
# Usage: sweep/sweep_bench.sh LODEX_SWEEP [ROWS] [JOBS...]
#   e.g. sweep/sweep_bench.sh build/bin/lodex-sweep 10000 1 2 15
set -euo pipefail
sweep=$(realpath "$1")
rows=${2:-2000}
shift $(($# < 2 ? $# : 2))
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2 "$(nproc)")
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/lodex.par" "$work/"
cd "$work"
{
  echo "k1,T6,k14"
  for i in $(seq 0 $((rows - 1))); do
    echo "$(awk -v i="$i" 'BEGIN { printf "%.4f,%.4f,%.3f", 0.5 + (i % 20) * 0.1, 0.01 + (int(i / 20) % 25) * 0.01, 0.5 + int(i / 500) * 0.05 }')"
  done
} > sets.csv
for j in "${jobs[@]}"; do
  rm -f out.csv out.csv.journal
  start=$(date +%s.%N)
  "$sweep" sets.csv -o out.csv -j "$j" 2>/dev/null
  end=$(date +%s.%N)
  awk -v r="$rows" -v j="$j" -v s="$start" -v e="$end" \
    'BEGIN { printf "%d rows, -j %d: %.2f s, %.1f rows/s\n", r, j, e - s, r / (e - s) }'
done
