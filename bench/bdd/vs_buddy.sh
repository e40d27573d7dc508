#!/usr/bin/env bash
# This package against the BuDDy baseline, each case in one paired run
# (bench/paired_cpu.py: the two programs in turn, the ratio of CPU seconds
# taken pair by pair, below 1.0 when this package is faster): 10- and
# 11-queens, every output of an 11 x 11 multiplier, and reachability of
# AIGER circuits with a fixed order and with dynamic sifting.
# Usage: vs_buddy.sh [--stats] BUILD_DIR [RUNS] [FILE.aig...]
# (default: 5 runs; the public h_TreeArb circuit, 37 latches)
# Prints label,ddk_cpu_s,buddy_cpu_s,ratio,ddk_answer,buddy_answer per case.
# With --stats, instead, one run of each program per case with its work
# counters: for this package collections, table sizes, computed-table
# look-ups and hits and peak nodes, and in a build configured with
# -DCMAKE_CXX_FLAGS=-DDDK_PROFILE also calls, terminal cases, table bypasses,
# look-ups and hits per recursive operation, unique-table look-ups, chain
# steps and insertions; for BuDDy its collections, nodes produced and table
# size (its table counters read 0 when the library was built without its
# cache statistics, as the Debian package is). With REACH_STEP_STATS=1 in
# the environment as well, the reachability cases print one line per image
# step (frontier and reached nodes, live nodes, counters so far) for both.
# BUDDY_BENCH_CACHE and DDK_BENCH_CACHE set the baseline's per-operation
# cache entries and this package's initial computed-table entries.
set -euo pipefail
stats=0
if [ "${1:-}" = --stats ]; then
  stats=1
  shift
fi
build=${1:?usage: vs_buddy.sh [--stats] BUILD_DIR [RUNS] [FILE.aig...]}
runs=${2:-5}
[ $stats = 1 ] && runs=1
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../../shared/bench-data/aiger
[ -d "$data" ] || data=/work/shared/bench-data/aiger
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$data/goel__opensource__h_TreeArb__h_TreeArb.aig")
bin=$build/bench/bdd
pair() {
  local label=$1 a=$2 b=$3
  if [ $stats = 1 ]; then
    echo "== $label"
    DDK_BENCH_STATS=1 sh -c "$a" 2>&1 | grep -v '^package,'
    DDK_BENCH_STATS=1 sh -c "$b" 2>&1 | grep -v '^package,'
    return
  fi
  python3 "$here/../paired_cpu.py" -n "$runs" -t 300 -l "$label" sh -c "$a | tail -n 1" --vs sh -c "$b | tail -n 1"
}
[ $stats = 1 ] || echo "label,ddk_cpu_s,buddy_cpu_s,ratio,ddk_answer,buddy_answer"
for c in queens10 queens11 mult11; do
  pair "$c" "$bin/ddk_bench $c" "$bin/buddy_bench $c"
done
for f in "${files[@]}"; do
  name=$(basename "$f" .aig)
  pair "reach_fixed_$name" "$bin/ddk_reach $f" "$bin/buddy_reach $f"
  pair "reach_sift_$name" "$bin/ddk_reach -s $f" "$bin/buddy_reach -s $f"
done
