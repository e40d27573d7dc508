#!/usr/bin/env bash
# Consistency check of a component with N boolean input ports that no
# contract reads and one contract "always (b = p0)": one paired run per N of
# two builds of the tool (bench/paired_cpu.py: the two in turn, CPU seconds
# pair by pair), so that a change to the encoding, the witness construction
# or the decision-diagram package shows as a ratio. Both answers must be
# "Success: all the contracts are consistent". Without OLD_BUILD the build
# runs against itself and the column of interest is the CPU time per N.
# Usage: unused_ports.sh NEW_BUILD [OLD_BUILD] [RUNS] [N...]
#        (default 3 runs, N = 1000 2000 4000 10000; a run stops at 300 s)
set -euo pipefail
new=${1:?usage: unused_ports.sh NEW_BUILD [OLD_BUILD] [RUNS] [N...]}
old=${2:-$new}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2000 4000 10000)
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "label,old_cpu_s,new_cpu_s,old/new,old_out,new_out"
for n in "${sizes[@]}"; do
  {
    echo "COMPONENT Top system"
    echo " INTERFACE"
    for ((i = 0; i < n; i++)); do echo "  INPUT PORT p$i : boolean;"; done
    echo "  OUTPUT PORT b : boolean;"
    echo "  CONTRACT c assume : TRUE; guarantee : always (b = p0);"
  } >"$dir/ports$n.jov"
  printf 'set zelk_discrete_time\nzelk_check_consistency -i %s\nquit\n' "$dir/ports$n.jov" >"$dir/ports$n.cmd"
  python3 "$here/../paired_cpu.py" -n "$runs" -t 300 -l "ports$n" \
    env HOME="$dir" "$old/zelk" -quiet -source "$dir/ports$n.cmd" \
    --vs env HOME="$dir" "$new/zelk" -quiet -source "$dir/ports$n.cmd"
done
