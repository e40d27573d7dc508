#!/usr/bin/env bash
# Interrupting a long check: the tool runs a command whose check would run
# for minutes or hours, with the next command waiting on its standard input.
# Once the check is well under way (the tool has used a second and a half of
# CPU), SIGINT must end it with "Interrupt" and nothing else (no error of an
# engine that stopped part way, no verdict), and the next command's output
# must follow within three CPU-seconds of the tool; the process then ends
# normally. Time is measured as the tool's own CPU time, so that a loaded
# machine does not make the test fail; wall-clock limits only stop a hang.
# (ZELK_TEST_TIME_FACTOR scales the three seconds for a slower build.)
#   run.sh <zelk> <case>   (the case lies beside this file:
#     NAME.long    a script given with -source (not a .cmd, which the
#                  end-to-end runner would take), or
#     NAME.prompt  commands typed at the prompt (on standard input);
#     NAME.next    commands run after the interrupted one (optional), to show
#                  that the engines it left work again;
#     NAME.expect  lines their output must hold (optional);
#     NAME.status  the exit status of a script that sets
#                  on_failure_script_quits (optional): the interrupted
#                  command fails the script, which says it aborts, and the
#                  process ends within the same three CPU-seconds with this
#                  status, the next command never run)
set -u
zelk=$1
case_file=$2
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
base=${case_file%.*}
cd "$dir" || exit 1
args=(-quiet)
{
  if [ "${case_file##*.}" = prompt ]; then cat "$case_file"; else args+=(-source "$case_file"); fi
  echo "echo next command"
  [ -f "$base.next" ] && cat "$base.next"
  echo quit
} >"$work/stdin"
"$zelk" "${args[@]}" <"$work/stdin" >"$work/out" 2>"$work/err" &
pid=$!
ticks=$(getconf CLK_TCK)
# CPU time of the tool in milliseconds (user and system, every thread);
# empty once it has ended.
cpu_ms() { awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$pid/stat" 2>/dev/null; }
started=$SECONDS
while :; do
  used=$(cpu_ms)
  if [ -z "$used" ]; then
    echo "the check ended before it was interrupted"; cat "$work/out" "$work/err"; exit 1
  fi
  [ "$used" -ge 1500 ] && break
  if [ $((SECONDS - started)) -gt 600 ]; then echo "the tool did not get to run"; exit 1; fi
  sleep 0.05
done
at_signal=$(cpu_ms)
kill -INT "$pid"
started=$SECONDS
if [ -f "$base.status" ]; then
  expected=$(tr -d '[:space:]' <"$base.status")
  while used=$(cpu_ms); [ -n "$used" ]; do
    if [ $((used - at_signal)) -gt $((3000 * ${ZELK_TEST_TIME_FACTOR:-1})) ] || [ $((SECONDS - started)) -gt 600 ]; then
      echo "the process did not end within three CPU-seconds of SIGINT"; cat "$work/out" "$work/err"; exit 1
    fi
    sleep 0.02
  done
  wait "$pid"
  status=$?
  pid=
  fail=0
  [ "$status" -eq "$expected" ] || { echo "exit status $status, expected $expected"; fail=1; }
  grep -q "Interrupt" "$work/out" || { echo "no \"Interrupt\""; fail=1; }
  grep -qx "aborting 'source $case_file'" "$work/err" || { echo "no aborting line"; fail=1; }
  grep -q "next command" "$work/out" && { echo "the session went on after the failed script"; fail=1; }
  [ $fail -eq 0 ] || { cat "$work/out" "$work/err"; }
  exit $fail
fi
seen=0
while :; do
  if grep -q "next command" "$work/out"; then seen=1; break; fi
  used=$(cpu_ms)
  # (the tool may have written the line and ended since the look above)
  if [ -z "$used" ]; then grep -q "next command" "$work/out" && seen=1; break; fi
  [ $((used - at_signal)) -gt $((3000 * ${ZELK_TEST_TIME_FACTOR:-1})) ] && break
  [ $((SECONDS - started)) -gt 600 ] && break
  sleep 0.02
done
if [ $seen -ne 1 ]; then
  echo "no output of the next command within three CPU-seconds of SIGINT"
  cat "$work/out" "$work/err"; exit 1
fi
wait "$pid"
status=$?
pid=
fail=0
[ $status -eq 0 ] || { echo "exit status $status"; fail=1; }
# "Interrupt" ends the check, before the next command's output.
if ! grep -q "Interrupt" "$work/out" ||
   [ "$(grep -n "Interrupt" "$work/out" | head -1 | cut -d: -f1)" -gt "$(grep -n "next command" "$work/out" | cut -d: -f1)" ]; then
  echo "no \"Interrupt\" before the next command"; fail=1
fi
# The interrupted check says nothing else: no error on the error stream
# (a script that a failed command stops says so) and no verdict for the
# check that was running.
if grep -v "^aborting 'source " "$work/err" | grep -q .; then
  echo "error text beside the interrupt:"; grep -v "^aborting 'source " "$work/err"; fail=1
fi
if grep -q "Checking .*\.\.\. \[[A-Z ]*\] *Interrupt\|\[[A-Z ]*\] *Interrupt" "$work/out"; then
  echo "a verdict for the interrupted check"; fail=1
fi
if [ -f "$base.expect" ]; then
  while IFS= read -r line; do
    grep -qF -- "$line" "$work/out" || { echo "missing after the interrupt: $line"; fail=1; }
  done <"$base.expect"
fi
[ $fail -eq 0 ] || { cat "$work/out" "$work/err"; }
exit $fail
