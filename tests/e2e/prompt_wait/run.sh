#!/usr/bin/env bash
# SIGINT while the shell waits for its next line on a pipe: the wait ends
# with "Interrupt" and a new prompt at once, and the line written after it is
# run whole by the new prompt (both commands of "echo a ; echo b"; a quit
# quits) instead of being run inside the interrupted wait and failed for it.
# The second wait is interrupted with on_failure_script_quits set: no command
# ran, so none failed, and the session goes on.
#   run.sh <zelk>
set -u
zelk=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; exec 7>&- 2>/dev/null; rm -rf "$work"' EXIT
trap '' PIPE
mkfifo "$work/in"
"$zelk" -quiet <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 7>"$work/in"
# Waits (at most a minute) until the output holds N prompts.
prompts() {
  local i
  for ((i = 0; i < 3000; ++i)); do
    [ "$(grep -o "zelk > " "$work/out" | wc -l)" -ge "$1" ] && return 0
    sleep 0.02
  done
  echo "no prompt number $1"; cat "$work/out" "$work/err"; exit 1
}
prompts 1
sleep 0.2
kill -INT "$pid"
prompts 2
echo "set on_failure_script_quits 1 ; echo a ; echo b" >&7
prompts 3
kill -INT "$pid"
prompts 4
echo "quit" >&7
for ((i = 0; i < 3000; ++i)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
if kill -0 "$pid" 2>/dev/null; then echo "quit after an interrupt did not end the tool"; cat "$work/out"; exit 1; fi
wait "$pid"
status=$?
pid=
fail=0
[ $status -eq 0 ] || { echo "exit status $status"; fail=1; }
expected=$'zelk > Interrupt\nzelk > a \nb \nzelk > Interrupt\nzelk > '
if [ "$(cat "$work/out")" != "$expected" ]; then
  echo "output:"; cat "$work/out"; echo "expected:"; echo "$expected"; fail=1
fi
if [ -s "$work/err" ]; then echo "error stream:"; cat "$work/err"; fail=1; fi
exit $fail
