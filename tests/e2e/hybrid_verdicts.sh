#!/usr/bin/env bash
# Runs a discrete-time example of examples/contracts again without
# "set zelk_discrete_time", that is in the default hybrid time domain, and
# compares its verdict lines with the example's expected output: a
# specification without continuous variables, derivatives or event clocks
# reads as plain LTL and must get the same verdicts.
set -u
zelk=$1
case=$2
dir=$(dirname "$case")
name=$(basename "${case%.cmd}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$dir"/. "$work"/
cd "$work" || exit 1
sed '/set zelk_discrete_time/d' "$name.cmd" > hybrid.cmd
"$zelk" -quiet -source hybrid.cmd < /dev/null > hybrid.out 2> hybrid.err
verdicts() { grep -E '\[(OK|NOT OK|BOUND OK|BOUNDED OK)|^Success|^Summary|Consistency of|OK, and trace|: (OK|NOT OK)' "$1" | sed 's/trace [0-9]*/trace N/'; }
if ! diff <(verdicts "$name.out") <(verdicts hybrid.out); then
  echo "verdicts in hybrid time differ from discrete time for $name"
  cat hybrid.err
  exit 1
fi
if [ -z "$(verdicts hybrid.out)" ]; then
  echo "no verdict in the output of $name"
  exit 1
fi
