#!/usr/bin/env bash
# This package against the BuDDy baseline, each case in one paired run
# (bench/paired_cpu.py: the two programs in turn, the ratio of CPU seconds
# taken pair by pair, below 1.0 when this package is faster): 10- and
# 11-queens, every output of an 11 x 11 multiplier, and reachability of
# AIGER circuits with a fixed order and with dynamic sifting.
# Usage: vs_buddy.sh BUILD_DIR [RUNS] [FILE.aig...]
# (default: 5 runs; the public h_TreeArb circuit, 37 latches)
# Prints label,ddk_cpu_s,buddy_cpu_s,ratio,ddk_answer,buddy_answer per case.
set -euo pipefail
build=${1:?usage: vs_buddy.sh BUILD_DIR [RUNS] [FILE.aig...]}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../../shared/bench-data/aiger
[ -d "$data" ] || data=/work/shared/bench-data/aiger
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$data/goel__opensource__h_TreeArb__h_TreeArb.aig")
bin=$build/bench/bdd
pair() {
  local label=$1 a=$2 b=$3
  python3 "$here/../paired_cpu.py" -n "$runs" -t 300 -l "$label" sh -c "$a | tail -n 1" --vs sh -c "$b | tail -n 1"
}
echo "label,ddk_cpu_s,buddy_cpu_s,ratio,ddk_answer,buddy_answer"
for c in queens10 queens11 mult11; do
  pair "$c" "$bin/ddk_bench $c" "$bin/buddy_bench $c"
done
for f in "${files[@]}"; do
  name=$(basename "$f" .aig)
  pair "reach_fixed_$name" "$bin/ddk_reach $f" "$bin/buddy_reach $f"
  pair "reach_sift_$name" "$bin/ddk_reach -s $f" "$bin/buddy_reach -s $f"
done
