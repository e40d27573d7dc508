#!/usr/bin/env bash
# Diamond chains against z3: for each N (default 256 512) the chain is
# written as an SMT-LIB 2 script by euf_diamonds -smt2 and solved by
# smt_run and by z3 in turn; one CSV line per N with the median CPU
# seconds of both, the median pairwise ratio (ours / z3's) and both answers.
#   bench/smteuf/vs_z3.sh [build-dir] [N...]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 512)
gen=$build/bench/smteuf/euf_diamonds
run=$build/tests/smt_run
for x in "$gen" "$run"; do
  [ -x "$x" ] || { echo "no $x: build the euf_diamonds and smt_run targets first" >&2; exit 2; }
done
command -v z3 >/dev/null || { echo "z3 not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "instance,cpu_s,z3_cpu_s,ratio,answer,z3_answer"
for n in "${sizes[@]}"; do
  "$gen" -smt2 "$n" > "$tmp/d$n.smt2"
  python3 "$src/bench/paired_cpu.py" -n 5 -l "diamonds-$n" "$run" "$tmp/d$n.smt2" --vs z3 "$tmp/d$n.smt2"
done
