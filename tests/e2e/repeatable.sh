#!/usr/bin/env bash
# Runs one end-to-end case twice and compares the two outputs whole, the
# counterexample values included: the engines must give the same answer
# on every run, whatever the addresses the runs get and however fast they
# go. The case's own test compares its verdicts with the expected ones.
# The lemma questions of the interpolators stop after a counted amount of
# work, with a few CPU seconds as a backstop for work that polls seldom: in
# the sanitizer build, five times slower, the backstop can come first, so
# the runs are compared in the optimised build only (exit 77: skipped).
set -u
source "$(dirname "$0")/../limits.sh"
if [ "${ZELK_TEST_TIME_FACTOR:-1}" -gt 1 ]; then
  echo "skipped: the sanitizer build's questions may stop on their time backstop"
  exit 77
fi
zelk=$1
case=$2
dir=$(cd "$(dirname "$case")" && pwd)
name=$(basename "$case")
limit=60
[ -f "${case%.cmd}.cpu" ] && limit=$(tr -d '[:space:]' <"${case%.cmd}.cpu")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
for run in 1 2; do
  (cd "$dir" && HOME="$work/home" within "$limit" "$zelk" -quiet -source "$name" \
     </dev/null >"$work/out$run" 2>"$work/err$run") || {
    echo "run $run of $name failed"; cat "$work/err$run"; exit 1; }
done
if ! diff "$work/out1" "$work/out2"; then
  echo "two runs of $name printed different outputs"
  exit 1
fi
