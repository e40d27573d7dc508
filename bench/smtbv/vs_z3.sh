#!/usr/bin/env bash
# The multiplier families of gen_family.sh (mullow-W, mulshift-W) against
# z3, each instance solved by smt_run and by z3 in turn
# (bench/paired_cpu.py: five paired runs after a warm-up); one CSV line per
# instance with both median CPU times, the median ratio ours / z3's and
# both answers (all unsat).
#   bench/smtbv/vs_z3.sh [build-dir] [family-glob, default mul*]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
glob=${2:-mul*}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
command -v z3 >/dev/null || { echo "z3 not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$src/bench/smtbv/gen_family.sh" "$tmp"
echo "instance,cpu_s,z3_cpu_s,ratio,answer,z3_answer"
for f in "$tmp"/$glob.smt2; do
  python3 "$src/bench/paired_cpu.py" -n 5 -t 60 -l "$(basename "$f" .smt2)" "$run" "$f" --vs z3 "$f"
done
