#!/usr/bin/env bash
# Array modes side by side: each public array file (QF_AX, QF_ABV, QF_ALIA,
# QF_AUFLIA of the manifest) is solved by smt_run in array mode A (default
# 2, frugal axiom instantiation) and in mode B (default 1, lemmas on
# demand) in turn (bench/paired_cpu.py: paired runs after a warm-up); one
# CSV line per file with both median CPU seconds, the median pairwise ratio
# A / B and both answers. An answer that differs from the manifest's
# reference answer is listed after the table and makes the exit status 1.
#   bench/smtarr/modes.sh [build-dir] [file-pattern] [runs] [seconds] [mode-A] [mode-B] [-o key=value]...
# file-pattern is a grep pattern on the manifest's file names (default: all
# array files; QF_ABV/smtlib23 takes the memory-model family); options after
# the modes go to both runs (for example -o theory.eq_propagation=false).
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
pattern=${2:-.}
runs=${3:-3}
limit=${4:-120}
mode_a=${5:-2}
mode_b=${6:-1}
shift 6 2>/dev/null || shift $#
opts=("$@")
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
[ -f "$data/MANIFEST.tsv" ] || { echo "no $data/MANIFEST.tsv" >&2; exit 2; }
wrong=()
echo "file,mode${mode_a}_cpu_s,mode${mode_b}_cpu_s,ratio,mode${mode_a}_answer,mode${mode_b}_answer"
while IFS=$'\t' read -r file logic _ _ _ _ _ _ _ _ ref _; do
  case " QF_AX QF_ABV QF_ALIA QF_AUFLIA " in *" $logic "*) ;; *) continue ;; esac
  grep -q -- "$pattern" <<< "$file" || continue
  line=$(python3 "$src/bench/paired_cpu.py" -n "$runs" -t "$limit" -l "$file" \
    "$run" -o theory.arr.mode="$mode_a" "${opts[@]}" "$data/$file" \
    --vs "$run" -o theory.arr.mode="$mode_b" "${opts[@]}" "$data/$file")
  echo "$line"
  IFS=, read -r _ _ _ _ got_a got_b <<< "$line"
  for got in "$got_a" "$got_b"; do
    case "$got" in sat|unsat) [ "$ref" = unknown ] || [ "$got" = "$ref" ] || wrong+=("$file: $got, reference $ref") ;; esac
  done
done < <(tail -n +2 "$data/MANIFEST.tsv")
for w in "${wrong[@]}"; do echo "WRONG $w" >&2; done
[ ${#wrong[@]} -eq 0 ]
