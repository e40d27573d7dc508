#!/usr/bin/env bash
# Bit-vector and floating-point benchmark: the public QF_BV, QF_FP, QF_BVFP
# and QF_UFBV files and the scaling family of gen_family.sh, each timed with
# farm-bench against z3 and, for bit-vector logics, boolector when they are
# installed. One CSV line per instance and peer:
#   instance,answer,expected,peer,peer_answer,cpu_s,peer_cpu_s,cpu_ratio,peak_mib
# (medians of farm-bench's paired runs; cpu_ratio is ours / peer's). A
# wrong answer (ours differs from the expected one) makes the exit status 1.
#   bench/smtbv/run.sh [build-dir] [seconds-per-call] [smt_run options...]
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
limit=${2:-120}
shift 2 2>/dev/null || shift $#
opts=("$@")
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
command -v farm-bench >/dev/null || { echo "farm-bench not found" >&2; exit 2; }
family=$(mktemp -d)
trap 'rm -rf "$family"' EXIT
"$src/bench/smtbv/gen_family.sh" "$family"

# instance list: path, expected answer, logic
list=()
while IFS=$'\t' read -r file logic _ expected _ size peer _ _ _ ref _; do
  case "$logic" in QF_BV|QF_FP|QF_BVFP|QF_UFBV) ;; *) continue ;; esac
  want=$expected
  [ "$want" = sat ] || [ "$want" = unsat ] || want=$ref
  list+=("$data/$file|$want|$logic")
done < "$data/MANIFEST.tsv"
for f in "$family"/*.smt2; do
  case "$f" in */fp*) lg=QF_FP ;; *) lg=QF_BV ;; esac
  list+=("$f|unsat|$lg")
done

median() { # farm-bench report, row label -> median
  awk -v k="$1" 'index($0, k) == 1 { print $(NF-1) }' <<< "$2" | head -1
}

wrong=0
echo "instance,answer,expected,peer,peer_answer,cpu_s,peer_cpu_s,cpu_ratio,peak_mib"
for item in "${list[@]}"; do
  IFS='|' read -r path want logic <<< "$item"
  name=$(basename "$path")
  ours=$(timeout "$limit" "$run" "${opts[@]}" "$path" 2>/dev/null | grep -E '^(sat|unsat|unknown)$' | head -1)
  [ -n "$ours" ] || ours=timeout
  if [ -n "$want" ] && [ "$want" != unknown ] && { [ "$ours" = sat ] || [ "$ours" = unsat ]; } && [ "$ours" != "$want" ]; then
    wrong=$((wrong + 1))
  fi
  peers=(z3)
  case "$logic" in QF_BV|QF_UFBV) command -v boolector >/dev/null && peers+=(boolector) ;; esac
  for peer in "${peers[@]}"; do
    command -v "$peer" >/dev/null || continue
    theirs=$(timeout "$limit" "$peer" "$path" 2>/dev/null | grep -E '^(sat|unsat|unknown)$' | head -1)
    [ -n "$theirs" ] || theirs=timeout
    if [ "$ours" = timeout ] || [ "$theirs" = timeout ]; then
      echo "$name,$ours,$want,$peer,$theirs,,,,"
      continue
    fi
    rep=$(farm-bench -n 3 --timeout $((4 * limit)) --vs "$peer $path" -- "$run" "${opts[@]}" "$path" 2>&1)
    echo "$name,$ours,$want,$peer,$theirs,$(median 'A cpu s' "$rep"),$(median 'B cpu s' "$rep"),$(median 'A/B cpu' "$rep"),$(median 'A peak MiB' "$rep")"
  done
done
echo "wrong answers: $wrong" >&2
[ "$wrong" -eq 0 ]
