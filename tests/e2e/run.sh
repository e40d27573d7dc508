#!/usr/bin/env bash
# Runs one end-to-end case: CASE.cmd is a command script for the tool.
# Beside it:
#   CASE.args      extra command-line words (optional, one line; default: the
#                  script is given with -source; "@CMD@" stands for the script)
#   CASE.out       expected standard output (optional)
#   CASE.err       expected standard error (optional)
#   CASE.status    expected exit status (optional, default 0)
#   CASE.stdin     standard input (optional, default /dev/null)
# The case runs in its own directory with HOME pointing to an empty folder, so
# no rc file of the user is read.
set -u
zelk=$1
case=$2
dir=$(dirname "$case")
base=${case%.cmd}
name=$(basename "$base")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
args="-source @CMD@"
[ -f "$base.args" ] && args=$(head -n 1 "$base.args")
args=${args//@CMD@/$case}
args=${args//@DIR@/$dir}
stdin=/dev/null
[ -f "$base.stdin" ] && stdin=$base.stdin
(cd "$dir" && export HOME="$work/home" && eval "\"\$zelk\" $args" <"$stdin" >"$work/out" 2>"$work/err")
status=$?
expected=0
[ -f "$base.status" ] && expected=$(tr -d '[:space:]' <"$base.status")
fail=0
if [ "$status" != "$expected" ]; then
  echo "$name: exit status $status, expected $expected"; fail=1
fi
for s in out err; do
  if [ -f "$base.$s" ] && ! diff -u "$base.$s" "$work/$s" >"$work/diff"; then
    echo "$name: std$s differs:"; cat "$work/diff"; fail=1
  fi
done
if [ $fail -ne 0 ]; then
  echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
fi
exit $fail
