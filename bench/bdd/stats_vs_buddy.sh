#!/usr/bin/env bash
# The work counters of this package and of the BuDDy baseline on the cases
# of vs_buddy.sh, one run each: for this package collections, table sizes,
# computed-table look-ups and hits, peak nodes, and in a build configured
# with -DCMAKE_CXX_FLAGS=-DDDK_PROFILE also calls, terminal cases, table
# bypasses, look-ups and hits per recursive operation, unique-table
# look-ups, chain steps and insertions; for BuDDy its collections, nodes
# produced and table size (its table counters read 0 when the library was
# built without its cache statistics, as the Debian package is).
# Usage: stats_vs_buddy.sh BUILD_DIR [FILE.aig...]
set -euo pipefail
build=${1:?usage: stats_vs_buddy.sh BUILD_DIR [FILE.aig...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../../shared/bench-data/aiger
[ -d "$data" ] || data=/work/shared/bench-data/aiger
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$data/goel__opensource__h_TreeArb__h_TreeArb.aig")
bin=$build/bench/bdd
export DDK_BENCH_STATS=1
for c in queens10 queens11 mult11; do
  echo "== $c"
  "$bin/ddk_bench" "$c" 2>&1 | grep -v "^package,"
  [ -x "$bin/buddy_bench" ] && "$bin/buddy_bench" "$c" 2>&1 | grep -v "^package,"
done
for f in "${files[@]}"; do
  for mode in "" -s; do
    echo "== reach ${mode:-fixed} $(basename "$f" .aig)"
    "$bin/ddk_reach" $mode "$f" 2>&1 | grep -v "^package,"
    [ -x "$bin/buddy_reach" ] && "$bin/buddy_reach" $mode "$f" 2>&1 | grep -v "^package,"
  done
done
