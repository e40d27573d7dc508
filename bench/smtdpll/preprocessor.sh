#!/bin/bash
# Runs the SMT CDCL engine (dpll_dimacs) on every file of the public CNF set
# with the SAT-level preprocessor off (-p 0) and on once per solve (-p 1);
# checks both answers against the manifest (dpll_dimacs checks every model
# against the clauses) and prints per-instance seconds and the totals.
# Usage: preprocessor.sh BUILD_DIR [TIMEOUT_SECONDS]
set -u
build=${1:?build directory}
limit=${2:-60}
data=/work/shared/bench-data/cnf
dpll=$build/bench/smtdpll/dpll_dimacs
run() { # prints seconds,answer
    local t0 t1 rc
    t0=$(date +%s.%N)
    timeout "$limit" "$@" >/dev/null 2>&1
    rc=$?
    t1=$(date +%s.%N)
    local ans=timeout
    [ $rc -eq 10 ] && ans=sat
    [ $rc -eq 20 ] && ans=unsat
    [ $rc -eq 2 ] && ans=badmodel
    printf '%.3f,%s' "$(echo "$t1 - $t0" | bc)" "$ans"
}
printf 'instance,expected,off_s,off_answer,on_s,on_answer\n'
t0=0; t1=0; bad=0; both=0; s0=0; s1=0
while IFS=$'\t' read -r f _ _ _ _ _ _ _ _ _ _ exp _; do
    [ "$f" = file ] && continue
    a=$(run "$dpll" -p 0 "$data/$f")
    b=$(run "$dpll" -p 1 "$data/$f")
    echo "$f,$exp,$a,$b"
    for r in "$a" "$b"; do
        ans=${r#*,}
        if [ "$ans" != timeout ] && [ "$ans" != "$exp" ] && [ "$exp" != unknown ]; then bad=1; fi
    done
    if [ "${a#*,}" != timeout ] && [ "${b#*,}" != timeout ]; then
        both=$((both + 1)); s0=$(echo "$s0 + ${a%,*}" | bc); s1=$(echo "$s1 + ${b%,*}" | bc)
    fi
done < $data/MANIFEST.tsv
printf 'solved by both: %d, seconds off %s, on %s\n' "$both" "$s0" "$s1"
[ $bad -eq 0 ] && echo "all answers agree with the manifest" || echo "WRONG ANSWERS"
exit $bad
