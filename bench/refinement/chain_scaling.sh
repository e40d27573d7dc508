#!/usr/bin/env bash
# Growth of the refinement check of a chain of stages with the BDD engine:
# the tool on a chain of N stages against itself on N/2 stages, in one
# paired run (bench/paired_cpu.py: the two in turn, CPU seconds pair by
# pair). The ratio is about 4 for quadratic growth, 8 for cubic.
# Usage: chain_scaling.sh BUILD_DIR [N] [RUNS]   (default N = 200, 3 runs)
set -euo pipefail
build=${1:?usage: chain_scaling.sh BUILD_DIR [N] [RUNS]}
n=${2:-200}
runs=${3:-3}
half=$((n / 2))
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/refinement/refinement_bench" -o "$dir" -s chain -e bdd "$half" "$n"
zelk="$build/zelk"
python3 "$here/../paired_cpu.py" -n "$runs" -t 600 -l "chain$n/chain$half" \
  env HOME="$dir" "$zelk" -quiet -source "$dir/chain$n.cmd" \
  --vs env HOME="$dir" "$zelk" -quiet -source "$dir/chain$half.cmd"
