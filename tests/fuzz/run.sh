#!/usr/bin/env bash
# Runs a fuzzing campaign of one harness built by tests/fuzz/build.sh, for a
# number of seconds (default 600), starting from its seed corpus. New inputs
# go to <build-dir>/corpus/<harness>, crashing inputs to
# <build-dir>/artifacts/<harness>/; nothing is written elsewhere. The last
# line of the output gives the runs and the time.
#   tests/fuzz/run.sh <harness> [seconds] [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
name=$1
seconds=${2:-600}
out=${3:-$src/build-fuzz}
case $name in
  parser_fuzz) seed=parser ;;
  contract_parser_fuzz) seed=contract ;;
  lumo_fuzz) seed=lumo ;;
  *) seed=${name%_fuzz} ;;
esac
work=$out/corpus/$name
mkdir -p "$work" "$out/artifacts/$name"
opts=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=4096 -print_final_stats=1
      -artifact_prefix="$out/artifacts/$name/")
[ "$name" = contract_parser_fuzz ] && opts+=(-dict="$src/tests/fuzz/contract.dict")
"$out/$name" "${opts[@]}" "$work" "$src/tests/fuzz/corpus/$seed"
