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
source "$here/../../limits.sh"
data=${BENCH_DATA:-/work/shared/bench-data/smtlib}
manifest=$data/MANIFEST.tsv
if [ ! -f "$manifest" ] || ! command -v z3 > /dev/null; then
    echo "no benchmark data or no z3: skipped"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ok=0; bad=0; unknown=0
# Every file in the campaign tier. The default tier reads a fixed sample
# that every mode decides within a second: a satisfiable and an
# unsatisfiable file of each logic and a file with named assertions (the
# large bit-vector files, which some modes do not decide within the limit,
# are left to the campaign tier); a file gets at most 10 s there (a
# time-out is reported, not failed).
sample=" QF_ABV/seeds-bubble_sort2.c.smt2 QF_ABV/seeds-no_init_bubble_sort_unsafe2.c.smt2
 QF_ALIA/seeds-ios_t1_ios_np_sf_ai_00011_001.cvc.smt2 QF_ALIA/smtlib23-cs_stateful-1.i_4.smt2
 QF_AUFLIA/seeds-read6.smt2 QF_AUFLIA/seeds-storeinv_invalid_t1_pp_sf_ai_00010_001.cvc.smt2
 QF_AX/seeds-storeinv_t3_np_nf_ai_00010_001.cvc.smt2 QF_AX/seeds-storecomm_invalid_t1_np_sf_ai_00010_004.cvc.smt2
 unsat-core-named/seeds-smt1441273869767862168.smt2 "
full=0; [ "${ZELK_CAMPAIGN:-0}" = 0 ] || full=1; nread=0
if [ "$full" = 0 ] && [ "$limit" -gt 10 ]; then limit=10; fi
while IFS=$'\t' read -r file logic _src _exp _basis _size z3 _z3t _cvc _cvct ref _rest; do
    case " QF_AX QF_ABV QF_ALIA QF_AUFLIA " in *" $logic "*) ;; *) continue ;; esac
    if [ "$full" = 0 ]; then case $sample in *[[:space:]]"$file"[[:space:]]*) ;; *) continue ;; esac; fi
    nread=$((nread + 1))
    script=$tmp/script.smt2
    { echo "(set-option :produce-models true)"; grep -v '^(exit)' "$data/$file" | sed 's/(check-sat)/(check-sat)\n(get-model)/'; } > "$script"
    start=$(date +%s.%N)
    status=0
    within "$limit" "$smt_run" "$@" "$script" > "$tmp/out" 2>&1 || status=$?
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
# A sample file the manifest no longer lists would shrink the sample unseen.
if [ "$full" = 0 ] && [ "$nread" -ne "$(echo $sample | wc -w)" ]; then
    echo "the manifest lists $nread of the $(echo $sample | wc -w) sample files"
    exit 1
fi
[ "$bad" -eq 0 ]
