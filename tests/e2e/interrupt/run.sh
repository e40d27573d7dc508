#!/usr/bin/env bash
# Interrupting a long check: the tool runs a script whose only command is a
# check that would run for hours, with the next command waiting on its
# standard input. Once the check has started, SIGINT must end it with
# "Interrupt" and the next command's output must follow within a second;
# the process then ends normally.
#   run.sh <zelk> <script>     (the script lies beside this file; not a
#                              .cmd, which the end-to-end runner would take)
set -u
zelk=$1
script=$2
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# NAME.next (optional): commands run after the interrupted one, to show that
# the engines it left work again; NAME.expect: lines their output must hold.
base=${script%.*}
cd "$dir" || exit 1
{ echo "echo next command"; [ -f "$base.next" ] && cat "$base.next"; echo quit; } >"$work/stdin"
"$zelk" -quiet -source "$script" <"$work/stdin" >"$work/out" 2>"$work/err" &
pid=$!
# The check is well under way after two seconds.
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the check ended before it was interrupted"; cat "$work/out" "$work/err"; exit 1
fi
kill -INT "$pid"
start=$(date +%s%N)
seen=0
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 1000 ]; do
  if grep -q "next command" "$work/out"; then seen=1; break; fi
  sleep 0.02
done
if [ $seen -ne 1 ]; then
  echo "no output of the next command within a second of SIGINT"; cat "$work/out" "$work/err"; exit 1
fi
wait "$pid"
status=$?
fail=0
[ $status -eq 0 ] || { echo "exit status $status"; fail=1; }
# "Interrupt" ends the check, before the next command's output.
if ! grep -q "Interrupt" "$work/out" ||
   [ "$(grep -n "Interrupt" "$work/out" | head -1 | cut -d: -f1)" -gt "$(grep -n "next command" "$work/out" | cut -d: -f1)" ]; then
  echo "no \"Interrupt\" before the next command"; fail=1
fi
if [ -f "$base.expect" ]; then
  while IFS= read -r line; do
    grep -qF -- "$line" "$work/out" || { echo "missing after the interrupt: $line"; fail=1; }
  done <"$base.expect"
fi
[ $fail -eq 0 ] || { cat "$work/out" "$work/err"; }
exit $fail
