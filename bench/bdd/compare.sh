#!/usr/bin/env bash
# Runs the decision-diagram benchmark against the BuDDy baseline, alternating
# the two programs REPS times (default 3), and prints the best CPU time of
# each per workload and the ratio ddk/buddy (below 1.0: this package is
# faster).
# Usage: compare.sh BUILD_DIR [MAX_N] [REPS]
# ddk_bench reads DDK_BENCH_MEM, DDK_BENCH_CACHE and DDK_BENCH_SLOTS (memory
# budget, initial cache entries, initial slots per variable) from the
# environment; by default it uses the tool's own settings.
set -euo pipefail
build=${1:?usage: compare.sh BUILD_DIR [MAX_N] [REPS]}
maxn=${2:-11}
reps=${3:-3}
ddk="$build/bench/bdd/ddk_bench"
buddy="$build/bench/bdd/buddy_bench"
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
for ((r = 0; r < reps; r++)); do
  "$ddk" "$maxn" | tail -n +2 >>"$tmp"
  "$buddy" "$maxn" | tail -n +2 >>"$tmp"
done
awk -F, '
  { key = $2; if (!(key in order)) { order[key] = ++n; names[n] = key }
    if ($1 == "ddk") { if (!(key in d) || $4 < d[key]) d[key] = $4; dp[key] = $5; da[key] = $3 }
    else { if (!(key in b) || $4 < b[key]) b[key] = $4; bp[key] = $5; ba[key] = $3 } }
  END {
    printf "%-10s %10s %10s %7s %14s %14s %s\n", "workload", "ddk_s", "buddy_s", "ratio", "ddk_peak", "buddy_nodes", "answers"
    for (i = 1; i <= n; i++) { k = names[i]
      r = (b[k] > 0) ? d[k] / b[k] : 0
      printf "%-10s %10.3f %10.3f %7.2f %14s %14s %s\n", k, d[k], b[k], r, dp[k], bp[k], (da[k] == ba[k]) ? "agree" : "DIFFER" }
  }' "$tmp"
