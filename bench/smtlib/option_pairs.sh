#!/usr/bin/env bash
# Two values of one solver option side by side on the public SMT-LIB files
# of the given logics: each selected file of the manifest is solved by
# smt_run with KEY=A and with KEY=B in turn (bench/paired_cpu.py: paired
# runs after a warm-up); one CSV line per file gives both median CPU
# seconds, the median pairwise ratio A / B and both answers, and with
# PEER=peer the faster peer's CPU seconds from the manifest (z3 or cvc5).
# An answer that differs from the manifest's reference answer is listed
# after the table and makes the exit status 1. The per-theory scripts
# (bench/smtarr/modes.sh, bench/smtbv/blast_modes.sh) call this one.
#   option_pairs.sh KEY LABEL "LOGIC..." PEER build-dir file-pattern runs seconds A B [-o key=value]...
# file-pattern is a grep pattern on the manifest's file names; the options
# after B go to both runs.
set -uo pipefail
[ $# -ge 10 ] || { echo "usage: option_pairs.sh KEY LABEL LOGICS PEER BUILD PATTERN RUNS SECONDS A B [-o key=value]..." >&2; exit 2; }
src=$(cd "$(dirname "$0")/../.." && pwd)
key=$1 label=$2 logics=$3 peer=$4 build=$5 pattern=$6 runs=$7 limit=$8 a=$9 b=${10}
shift 10
opts=("$@")
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
[ -f "$data/MANIFEST.tsv" ] || { echo "no $data/MANIFEST.tsv" >&2; exit 2; }
wrong=()
header="file,$label${a}_cpu_s,$label${b}_cpu_s,ratio,$label${a}_answer,$label${b}_answer"
[ "$peer" = peer ] && header+=",peer_cpu_s"
echo "$header"
while IFS=$'\t' read -r file logic _ _ _ _ _ z3_s _ cvc5_s ref _; do
  case " $logics " in *" $logic "*) ;; *) continue ;; esac
  grep -q -- "$pattern" <<< "$file" || continue
  line=$(python3 "$src/bench/paired_cpu.py" -n "$runs" -t "$limit" -l "$file" \
    "$run" -o "$key=$a" "${opts[@]}" "$data/$file" \
    --vs "$run" -o "$key=$b" "${opts[@]}" "$data/$file")
  if [ "$peer" = peer ]; then
    best=$(awk -v a="$z3_s" -v b="$cvc5_s" 'BEGIN { if (a == "" || a + 0 <= 0) a = b; if (b == "" || b + 0 <= 0) b = a; print (a + 0 < b + 0) ? a : b }')
    echo "$line,$best"
  else
    echo "$line"
  fi
  IFS=, read -r _ _ _ _ got_a got_b <<< "$line"
  for got in "$got_a" "$got_b"; do
    case "$got" in sat|unsat) [ "$ref" = unknown ] || [ "$got" = "$ref" ] || wrong+=("$file: $got, reference $ref") ;; esac
  done
done < <(tail -n +2 "$data/MANIFEST.tsv")
for w in "${wrong[@]}"; do echo "WRONG $w" >&2; done
[ ${#wrong[@]} -eq 0 ]
