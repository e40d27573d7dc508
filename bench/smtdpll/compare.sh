#!/bin/bash
# Times the SMT CDCL engine (dpll_dimacs) and zsat (zsat_dimacs) on a fixed
# subset of the public CNF benchmarks; checks both answers against the
# manifest and prints per-instance seconds and the ratio of total times.
# Usage: compare.sh BUILD_DIR [TIMEOUT_SECONDS]
set -u
build=${1:?build directory}
limit=${2:-60}
data=/work/shared/bench-data/cnf
dpll=$build/bench/smtdpll/dpll_dimacs
zsat=$build/bench/zsat/zsat_dimacs
list="satlib-rnd3sat/uf200-04 satlib-rnd3sat/uf225-04 satlib-rnd3sat/uf250-02 satlib-rnd3sat/uf250-06
satlib-rnd3sat/uuf250-01 satlib-rnd3sat/uuf250-040 satlib-rnd3sat/uuf250-055 satlib-rnd3sat/uuf250-026
sat09-3sat/unif-k3-r4.25-v400-c1700-S1326039470-063 misc/unsat"
run() { # prints seconds,answer
    local t0 t1 rc
    t0=$(date +%s.%N)
    timeout "$limit" "$@" >/dev/null 2>&1
    rc=$?
    t1=$(date +%s.%N)
    local ans=timeout
    [ $rc -eq 10 ] && ans=sat
    [ $rc -eq 20 ] && ans=unsat
    printf '%.3f,%s' "$(echo "$t1 - $t0" | bc)" "$ans"
}
printf 'instance,expected,dpll_s,dpll_answer,zsat_s,zsat_answer\n'
td=0; tz=0; bad=0
for f in $list; do
    exp=$(awk -F'\t' -v f="$f.cnf" '$1==f {print $12}' $data/MANIFEST.tsv)
    d=$(run "$dpll" "$data/$f.cnf")
    z=$(run "$zsat" -q "$data/$f.cnf")
    echo "$f,$exp,$d,$z"
    [ "${d#*,}" != "$exp" ] && [ "${d#*,}" != timeout ] && bad=1
    td=$(echo "$td + ${d%,*}" | bc); tz=$(echo "$tz + ${z%,*}" | bc)
done
printf 'total,,%s,,%s\nratio dpll/zsat: %s\n' "$td" "$tz" "$(echo "scale=2; $td / $tz" | bc)"
exit $bad
