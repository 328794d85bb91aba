#!/usr/bin/env bash
# Not a test: the rows per second of lodex-sweep over the shipped base set,
# for the worker counts given (default 1, 2 and every core), and the time of
# the largest count's run.
# Usage: bench/sweep_bench.sh LODEX_SWEEP [ROWS] [JOBS...]
#   e.g. bench/sweep_bench.sh build/bin/lodex-sweep 10000 1 2 15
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
awk -v n="$rows" 'BEGIN {
  print "k1,T6,k14"
  for (i = 0; i < n; i++)
    printf "%.4f,%.4f,%.3f\n", 0.5 + (i % 20) * 0.1,
      0.01 + (int(i / 20) % 25) * 0.01, 0.5 + int(i / 500) * 0.05
}' > sets.csv
for j in "${jobs[@]}"; do
  rm -f out.csv out.csv.journal
  /usr/bin/time -f "%e %U %S" -o time.txt "$sweep" sets.csv -o out.csv -j "$j" 2>/dev/null
  read -r wall user sys < time.txt
  awk -v r="$rows" -v j="$j" -v w="$wall" -v c="$(echo "$user + $sys" | bc)" \
    'BEGIN { printf "%d rows, -j %d: %.2f s, %.1f rows/s, %.1f CPU s (%.2f ms a row)\n", r, j, w, r / w, c, 1000 * c / r }'
done
