#!/bin/bash
# Runs the public arithmetic benchmarks through the SMT-LIB driver: every
# answer must match the reference answer of MANIFEST.tsv, and every model
# of a satisfiable file must make all its assertions true (checked with
# exact rationals by check_smt_model.py).
#   run_public.sh SMT_RUN [SECONDS [LOGIC...]]
# Prints one line per file and a summary; exit 1 on any disagreement.
smt_run=$1
limit=${2:-60}
shift 2
logics=${*:-QF_LRA QF_IDL QF_LIA QF_UFLIA}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../limits.sh"
data=${BENCH_DATA:-/work/shared/bench-data/smtlib}
manifest=$data/MANIFEST.tsv
if [ ! -f "$manifest" ]; then
    echo "no benchmark data at $data: skipped"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ok=0; bad=0; unknown=0
# Every fourth file by default, every file in the campaign tier.
stride=4; [ "${ZELK_CAMPAIGN:-0}" = 0 ] || stride=1; nfile=0
while IFS=$'\t' read -r file logic _src _exp _basis _size _z3 _z3t _cvc _cvct ref _rest; do
    case " $logics " in *" $logic "*) ;; *) continue ;; esac
    nfile=$((nfile + 1)); [ $(( (nfile - 1) % stride )) = 0 ] || continue
    script=$tmp/script.smt2
    { echo "(set-option :produce-models true)"; grep -v '^(exit)' "$data/$file" | sed 's/(check-sat)/(check-sat)\n(get-model)/'; } > "$script"
    start=$(date +%s.%N)
    within "$limit" "$smt_run" "$script" > "$tmp/out" 2>&1
    end=$(date +%s.%N)
    got=$(head -1 "$tmp/out")
    secs=$(echo "$end - $start" | bc)
    verdict=ok
    if [ "$got" != sat ] && [ "$got" != unsat ]; then
        verdict=unknown; unknown=$((unknown + 1))
    elif [ "$got" != "$ref" ]; then
        verdict=WRONG; bad=$((bad + 1))
    elif [ "$got" = sat ]; then
        if ! python3 "$here/check_smt_model.py" "$data/$file" "$tmp/out" > "$tmp/check" 2>&1; then
            verdict="BAD-MODEL: $(tail -1 "$tmp/check")"; bad=$((bad + 1))
        else
            ok=$((ok + 1)); verdict="ok ($(tail -1 "$tmp/check"))"
        fi
    else
        ok=$((ok + 1))
    fi
    printf '%-70s %-6s %-6s %7.2fs %s\n' "$file" "$ref" "${got:-none}" "$secs" "$verdict"
done < <(tail -n +2 "$manifest")
echo "correct: $ok, wrong: $bad, no answer: $unknown"
[ "$bad" -eq 0 ]
