#!/usr/bin/env bash
# Runs the reordering benchmark of this package and of the BuDDy baseline in
# one go, REPS times (default 3) alternating, and prints per workload the
# final node count and the best reordering CPU time of sifting, group
# sifting and linear sifting here against BuDDy's sifting.
# Usage: compare_reorder.sh BUILD_DIR [REPS]
set -euo pipefail
build=${1:?usage: compare_reorder.sh BUILD_DIR [REPS]}
reps=${2:-3}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
for ((r = 0; r < reps; r++)); do
  "$build/bench/bdd/ddk_reorder_bench" | tail -n +2 >>"$tmp"
  "$build/bench/bdd/buddy_reorder_bench" | tail -n +2 >>"$tmp"
done
awk -F, '
  { key = $2 "," $1 "," $3; if (!(key in t) || $6 < t[key]) t[key] = $6; after[key] = $5; before[key] = $4
    if (!($2 in seen)) { seen[$2] = 1; names[++n] = $2 } }
  END {
    printf "%-14s %-8s %-11s %12s %10s %9s %8s\n", "workload", "package", "method", "nodes_before", "nodes_after", "seconds", "vs_buddy"
    for (i = 1; i <= n; i++) { w = names[i]; b = t[w ",buddy,sift"]
      for (m = 1; m <= 4; m++) {
        split("ddk,sift ddk,group_sift ddk,linear buddy,sift", all, " "); split(all[m], pm, ",")
        k = w "," pm[1] "," pm[2]
        if (k in t) printf "%-14s %-8s %-11s %12s %10s %9.3f %8.2f\n", w, pm[1], pm[2], before[k], after[k], t[k], (b > 0 ? t[k] / b : 0)
      } }
  }' "$tmp"
