#!/bin/bash
# The portfolio protocol end to end: the test portfolio over the AIG engine
# library gives the library's verdicts and replayable counterexamples, and
# each injected protocol case ends as the protocol says.
# Usage: run_portfolio.sh AIG_CHECK PORTFOLIO MODEL
set -u
check=$1 exe=$2 model=$3
fail=0
expect() {  # description, pattern, output
  if ! grep -q -- "$2" <<<"$3"; then
    echo "FAIL: $1: no line matching '$2' in:"; echo "$3" | head -30; fail=1
  fi
}
lib=$("$check" -e ic3 "$model" 2>&1 | grep '^-- [0-9]')
out=$("$check" -e portfolio -exe "$exe" "$model" 2>&1)
port=$(grep '^-- [0-9]' <<<"$out")
[ "$lib" = "$port" ] || { echo "FAIL: portfolio verdicts differ from the library's"; echo "$lib"; echo "$port"; fail=1; }
expect "solution line" "^-- solution found by engine ic3$" "$out"
expect "stale bounds are not printed" "^-- engine ic3 reached bound 4$" "$out"
if grep -q "reached bound 3$" <<<"$out"; then echo "FAIL: a stale bound was printed"; fail=1; fi
if grep -q "NOT an execution" <<<"$out"; then echo "FAIL: a portfolio trace does not replay"; fail=1; fi
expect "trace description" "IC3 counterexample\|IC3 COUNTEREXAMPLE\|replay of trace 1: an execution" "$out"
out=$(PORTFOLIO_SCENARIO=exit1 "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "exit status 1 leaves the property unchecked" "^-- 0 LTL : Unchecked$" "$out"
out=$(PORTFOLIO_SCENARIO=crash "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "another exit status is an error" "error 3 while executing grendal" "$out"
out=$(PORTFOLIO_SCENARIO=error "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "an internal-error line fails the run" "error -1 while executing grendal" "$out"
out=$(PORTFOLIO_SCENARIO=junk "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "an unknown line fails the run" "error -1 while executing grendal" "$out"
out=$(PORTFOLIO_SCENARIO=nocex "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "a violation without counterexample" "^-- 1 LTL : False$" "$out"
if grep -q "replay of trace" <<<"$out"; then echo "FAIL: a trace without counterexample"; fail=1; fi
out=$(PORTFOLIO_SCENARIO=code "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "a result code other than 0 and 1 decides nothing" "^-- 0 LTL : Unchecked$" "$out"
if grep -q "while executing grendal" <<<"$out"; then echo "FAIL: a result code -1 failed the run"; fail=1; fi
# "e" lines belong to the SMT variant: the SAT exchange fails on any.
out=$(PORTFOLIO_SCENARIO=cexfail "$check" -e portfolio -exe "$exe" "$model" 2>&1)
expect "an e line fails the SAT exchange" "error -1 while executing grendal" "$out"
out=$("$check" -e portfolio -exe /nonexistent/portfolio "$model" 2>&1)
expect "missing executable" "grendal portfolio executable '/nonexistent/portfolio' not found" "$out"
out=$("$check" -e portfolio "$model" 2>&1)
expect "unset option" "grendal portfolio executable not set" "$out"
exit $fail
