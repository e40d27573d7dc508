#!/usr/bin/env bash
# Runs one end-to-end case and compares its output whole, the
# counterexample values included, with the output of an earlier run: the
# engines must give the same answer on every run, whatever the addresses
# the runs get and however fast they go. The earlier run is the case's own
# test (it checks the verdicts against the expected ones), which keeps its
# output in the file given here as the third argument; the two runs are two
# tests so that neither takes the time of both.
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
earlier=$3
dir=$(cd "$(dirname "$case")" && pwd)
name=$(basename "$case")
if [ ! -f "$earlier" ]; then
  echo "the output of the earlier run of $name ($earlier) is missing"; exit 1
fi
limit=60
[ -f "${case%.cmd}.cpu" ] && limit=$(tr -d '[:space:]' <"${case%.cmd}.cpu")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
(cd "$dir" && HOME="$work/home" within "$limit" "$zelk" -quiet -source "$name" \
   </dev/null >"$work/out" 2>"$work/err") || {
  echo "the run of $name failed"; cat "$work/err"; exit 1; }
if ! diff "$earlier" "$work/out"; then
  echo "two runs of $name printed different outputs"
  exit 1
fi
