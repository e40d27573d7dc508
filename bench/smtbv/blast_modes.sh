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
exec bash "$src/bench/smtlib/option_pairs.sh" theory.bv.bit_blast_mode blast "QF_BV QF_ABV QF_UFBV" peer \
  "${1:-$src/build}" "${2:-.}" "${3:-3}" "${4:-60}" "${5:-1}" "${6:-2}"
