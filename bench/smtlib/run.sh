#!/usr/bin/env bash
# Runs every file of the public SMT-LIB set through smt_run and compares the
# answers with the manifest's reference answers.
#   bench/smtlib/run.sh [build-dir] [seconds-per-file]
# Prints one line per file (answer, reference, time) and a summary: files
# answered and agreeing, disagreeing (a wrong verdict: exit status 1),
# refused (an error naming a theory that is not built), timed out.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
limit=${2:-60}
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
agree=0; disagree=0; refused=0; unknown=0; total=0
while IFS=$'\t' read -r file logic _ _ _ _ _ _ _ _ ref _; do
  [ "$file" = file ] && continue
  total=$((total + 1))
  t0=$(date +%s.%N)
  all=$(timeout $((limit + 10)) "$run" -t "$limit" "$data/$file" 2>&1)
  out=$(printf '%s\n' "$all" | grep -v '^(error' | head -1)
  errs=$(printf '%s\n' "$all" | grep -c '^(error')
  t1=$(date +%s.%N)
  secs=$(echo "$t1 - $t0" | bc)
  if [ -z "$out" ] && [ "$errs" -gt 0 ]; then
    refused=$((refused + 1)); verdict=refused
  elif [ "$out" = unknown ] || [ -z "$out" ]; then
    unknown=$((unknown + 1)); verdict=unknown
  elif [ "$ref" = unknown ] || [ "$out" = "$ref" ]; then
    agree=$((agree + 1)); verdict=ok
  else
    disagree=$((disagree + 1)); verdict=WRONG
  fi
  printf '%-70s %-10s %-8s ref=%-8s %6.2fs\n' "$file" "$logic" "${out:-(error)}" "$ref" "$secs"
done < "$data/MANIFEST.tsv"
echo "files: $total  agree: $agree  disagree: $disagree  refused: $refused  unknown/timeout: $unknown"
[ "$disagree" -eq 0 ]
