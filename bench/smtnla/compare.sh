#!/bin/bash
# Generates the non-linear families and times smtnla_bench against z3 on
# them: one line per file with both answers and times.
#   compare.sh SMTNLA_BENCH [SECONDS]
bench=$1
limit=${2:-20}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 "$(dirname "$0")/gen_families.py" "$dir"
printf "%-16s %-8s %8s %-8s %8s\n" file ours secs z3 secs
for f in "$dir"/*.smt2; do
    line=$("$bench" -t "$limit" "$f" | tail -1)
    ours=$(echo "$line" | cut -d, -f2)
    secs=$(echo "$line" | cut -d, -f3)
    start=$(date +%s.%N)
    z=$(timeout "$limit" z3 "$f" 2>/dev/null | head -1)
    end=$(date +%s.%N)
    printf "%-16s %-8s %8s %-8s %8.3f\n" "$(basename "$f" .smt2)" "$ours" "$secs" "${z:-timeout}" "$(echo "$end - $start" | bc)"
done
