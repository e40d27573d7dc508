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
# A parameter region lists its configurations in the order the solver of
# the run found them, which the two time domains need not share: the
# configurations of an assumption are compared as a set.
configs() {
  python3 -c '
import re, sys
for line in sys.stdin:
    m = re.search(r"assumption \x27(.*)\x27", line)
    if m and "|" in m.group(1):
        parts = sorted(set(re.findall(r"\(([^()]*)\)", m.group(1))))
        neg = "!" if m.group(1).startswith("!") else ""
        line = line[:m.start(1)] + neg + " | ".join(parts) + line[m.end(1):]
    sys.stdout.write(line)'
}
verdicts() { grep -E '\[(OK|NOT OK|BOUND OK|BOUNDED OK)|^Success|^Summary|Consistency of|OK, and trace|: (OK|NOT OK)' "$1" | sed 's/trace [0-9]*/trace N/' | configs; }
if ! diff <(verdicts "$name.out") <(verdicts hybrid.out); then
  echo "verdicts in hybrid time differ from discrete time for $name"
  cat hybrid.err
  exit 1
fi
if [ -z "$(verdicts hybrid.out)" ]; then
  echo "no verdict in the output of $name"
  exit 1
fi
