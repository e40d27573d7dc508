#!/usr/bin/env bash
# Bit-blasting modes side by side on the public bit-vector files of the
# manifest (QF_BV, QF_ABV, QF_UFBV): each selected file is solved by smt_run
# with theory.bv.bit_blast_mode A (default 1, the default encoding: AIG and
# Tseitin clauses) and B (default 2, AIG and clauses by logic synthesis; 0
# is the direct-CNF encoder) in turn, paired runs after a warm-up
# (bench/paired_cpu.py), and one CSV line per file gives both median CPU
# seconds, the median pairwise ratio A / B, both answers and the fastest
# peer's CPU seconds from the manifest (z3 or cvc5). An answer that differs
# from the manifest's reference answer is listed after the table and makes
# the exit status 1.
#   bench/smtbv/blast_modes.sh [build-dir] [file-pattern] [runs] [seconds] [mode-A] [mode-B]
# file-pattern is a grep pattern on the manifest's file names, for example
# 'simple_processors\|s3_clnt.blast.02'.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
pattern=${2:-.}
runs=${3:-3}
limit=${4:-60}
mode_a=${5:-1}
mode_b=${6:-2}
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
[ -f "$data/MANIFEST.tsv" ] || { echo "no $data/MANIFEST.tsv" >&2; exit 2; }
bad=()
echo "file,blast${mode_a}_cpu_s,blast${mode_b}_cpu_s,ratio,blast${mode_a}_answer,blast${mode_b}_answer,peer_cpu_s"
while IFS=$'\t' read -r file logic _ _ _ _ _ z3_s _ cvc5_s ref _; do
  case " QF_BV QF_ABV QF_UFBV " in *" $logic "*) ;; *) continue ;; esac
  grep -q -- "$pattern" <<< "$file" || continue
  line=$(python3 "$src/bench/paired_cpu.py" -n "$runs" -t "$limit" -l "$file" \
    "$run" -o theory.bv.bit_blast_mode="$mode_a" "$data/$file" \
    --vs "$run" -o theory.bv.bit_blast_mode="$mode_b" "$data/$file")
  peer=$(awk -v a="$z3_s" -v b="$cvc5_s" 'BEGIN { if (a == "" || a + 0 <= 0) a = b; if (b == "" || b + 0 <= 0) b = a; print (a + 0 < b + 0) ? a : b }')
  echo "$line,$peer"
  IFS=, read -r _ _ _ _ got_a got_b <<< "$line"
  for got in "$got_a" "$got_b"; do
    case "$got" in sat|unsat) [ "$ref" = unknown ] || [ "$got" = "$ref" ] || bad+=("$file: $got, reference $ref") ;; esac
  done
done < <(tail -n +2 "$data/MANIFEST.tsv")
for w in "${bad[@]}"; do echo "WRONG $w" >&2; done
[ ${#bad[@]} -eq 0 ]
