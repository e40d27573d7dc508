#!/bin/bash
# The as-invariant drivers of the AIG IC3 bridge on two small models, with
# the safety-LTL test (ic3inv) and with the property rewriter (ic3rw):
# - deadlock.smv: x = 1 is reachable but has no successor, so no infinite
#   path violates G !p and G (x = 0), while the invariant !p fails. The bad
#   prefix found as an invariant must not make the LTL properties false.
# - lasso.smv: G (x != 3) fails on a counter; its invariant is checked
#   under the LTL option record and must give a safety trace, not one read
#   as a lasso (which stopped the trace builder with an internal error),
#   and the LTL check again gives a replayable lasso.
# Usage: run_as_invar.sh AIG_CHECK DIR
set -u
check=$1 dir=$2
fail=0
for e in ic3inv ic3rw; do
  out=$("$check" -e "$e" "$dir/deadlock.smv" 2>&1); rc=$?
  got=$(grep '^-- [0-9]' <<<"$out")
  want=$'-- 0 LTL : True\n-- 1 LTL : True\n-- 2 Invar : False'
  if [ $rc -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: $e deadlock.smv (status $rc):"; echo "$out" | tail -20; fail=1
  fi
  out=$("$check" -e "$e" "$dir/lasso.smv" 2>&1); rc=$?
  got=$(grep '^-- [0-9]' <<<"$out")
  if [ $rc -ne 0 ] || [ "$got" != "-- 0 LTL : False" ] || grep -q "NOT an execution\|internal error" <<<"$out" ||
     ! grep -q "an execution of the model (.*loop)" <<<"$out"; then
    echo "FAIL: $e lasso.smv (status $rc):"; echo "$out" | tail -20; fail=1
  fi
done
exit $fail
