#!/usr/bin/env bash
# Reading and printing the public SMT-LIB files: one CSV line per file
# (see smtlibio_bench.cpp), then reading alone timed against cvc5's parser
# (--parse-only) on the largest files, as whole processes with farm-bench.
#   bench/smtlibio/run.sh [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
data=/work/shared/bench-data/smtlib
bench=$build/bench/smtlibio/smtlibio_bench
ninja -C "$build" smtlibio_bench >/dev/null
"$bench" $(ls "$data"/*/*.smt2)
command -v cvc5 >/dev/null || exit 0
for f in $(ls -S "$data"/*/*.smt2 | head -3); do
  echo "== $f"
  farm-bench -n 5 --vs "cvc5 --parse-only $f" -- "$bench" --read-only "$f" 2>&1 | grep -E "cpu s|A/B|peak"
done
