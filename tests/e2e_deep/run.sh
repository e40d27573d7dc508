#!/usr/bin/env bash
# A specification whose guarantee is one sum of 300,000 terms: it nests far
# deeper than the default 8 MB stack allows the recursive walkers to go. The
# tool must check it, not crash.
set -u
zelk=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN {
  printf "COMPONENT System system\n INTERFACE\n  INPUT PORT x : integer;\n"
  printf "  OUTPUT PORT y : integer;\n  CONTRACT c\n   assume : TRUE;\n"
  printf "   guarantee : always (y = x"
  for (i = 1; i < 300000; i++) printf " + x"
  printf ");\n"
}' >"$work/sum.jov"
printf 'set zelk_discrete_time\nzelk_check_consistency -i sum.jov\nquit\n' >"$work/sum.cmd"
out=$(cd "$work" && HOME="$work" "$zelk" -quiet -source sum.cmd </dev/null 2>&1)
status=$?
if [ $status -ne 0 ] || ! grep -q 'Success: all the contracts are consistent' <<<"$out"; then
  echo "deep sum: exit status $status"
  head -c 2000 <<<"$out"
  exit 1
fi
