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
exec bash "$src/bench/smtlib/option_pairs.sh" theory.arr.mode mode "QF_AX QF_ABV QF_ALIA QF_AUFLIA" no \
  "${1:-$src/build}" "${2:-.}" "${3:-3}" "${4:-120}" "${5:-2}" "${6:-1}" "${@:7}"
