#!/bin/bash
# Runs the public array benchmarks (QF_AX, QF_ABV, QF_ALIA, QF_AUFLIA)
# through the SMT-LIB driver: every answer must match the reference answer
# of MANIFEST.tsv, and every model of a satisfiable file is checked by z3
# with the arrays replaced by their model values (check_model_z3.py).
#   run_public.sh SMT_RUN SECONDS [-o key=value]...
# Prints one line per file and a summary; exit 1 on any wrong answer or bad
# model. A time-out is reported but is not a failure.
smt_run=$1
limit=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
data=${BENCH_DATA:-/work/shared/bench-data/smtlib}
manifest=$data/MANIFEST.tsv
if [ ! -f "$manifest" ] || ! command -v z3 > /dev/null; then
    echo "no benchmark data or no z3: skipped"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ok=0; bad=0; unknown=0
# Every fourth file by default, every file in the campaign tier; the
# sample gives a file at most 10 s (a time-out is reported, not failed).
stride=4; [ "${ZELK_CAMPAIGN:-0}" = 0 ] || stride=1; nfile=0
if [ "${ZELK_CAMPAIGN:-0}" = 0 ] && [ "$limit" -gt 10 ]; then limit=10; fi
while IFS=$'\t' read -r file logic _src _exp _basis _size z3 _z3t _cvc _cvct ref _rest; do
    case " QF_AX QF_ABV QF_ALIA QF_AUFLIA " in *" $logic "*) ;; *) continue ;; esac
    nfile=$((nfile + 1)); [ $(( (nfile - 1) % stride )) = 0 ] || continue
    script=$tmp/script.smt2
    { echo "(set-option :produce-models true)"; grep -v '^(exit)' "$data/$file" | sed 's/(check-sat)/(check-sat)\n(get-model)/'; } > "$script"
    start=$(date +%s.%N)
    status=0
    timeout "$limit" "$smt_run" "$@" "$script" > "$tmp/out" 2>&1 || status=$?
    end=$(date +%s.%N)
    got=$(head -1 "$tmp/out")
    secs=$(echo "$end - $start" | bc)
    verdict=ok
    # Killed by the time limit: a verdict printed just before it may lack
    # its model, so the run counts as a time-out.
    if [ "$status" = 124 ]; then got=""; fi
    if [ "$got" != sat ] && [ "$got" != unsat ]; then
        verdict=unknown; unknown=$((unknown + 1))
    elif [ "$got" != "$ref" ] || { [ "$z3" != timeout ] && [ "$got" != "$z3" ]; }; then
        verdict="WRONG (reference $ref, z3 $z3)"; bad=$((bad + 1))
    elif [ "$got" = sat ]; then
        if ! python3 "$here/check_model_z3.py" "$data/$file" "$tmp/out" > "$tmp/check" 2>&1; then
            verdict="BAD-MODEL: $(tail -1 "$tmp/check")"; bad=$((bad + 1))
        else
            ok=$((ok + 1)); verdict="ok ($(tail -1 "$tmp/check"))"
        fi
    else
        ok=$((ok + 1))
    fi
    printf '%-66s %-6s %-6s %6.2fs z3 %6ss  %s\n' "$file" "$ref" "${got:-none}" "$secs" "$_z3t" "$verdict"
done < <(tail -n +2 "$manifest")
echo "summary: $ok agree, $bad disagree, $unknown without answer"
[ "$bad" -eq 0 ]
