#!/usr/bin/env bash
# Times the SMT solver (through smt_run) against z3 on arithmetic problems:
# the public QF_LRA, QF_IDL, QF_LIA and QF_UFLIA files of the SMT-LIB set and
# the generated scaling families of gen_families.py (job-shop difference
# logic, pigeonhole and knapsack-like integer problems).
#   bench/smtarith/compare.sh [build-dir] [seconds-per-file]
#   bench/smtarith/compare.sh --set DIR     (only writes the problem set to DIR)
# Prints one line per file (both answers and times) and the sums over the
# files both solvers answered; exit 1 when the answers disagree.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}

write_set() {
    local dir=$1
    mkdir -p "$dir"
    python3 "$here/gen_families.py" "$dir"
    if [ -f "$data/MANIFEST.tsv" ]; then
        while IFS=$'\t' read -r file logic _; do
            case $logic in
            QF_LRA | QF_IDL | QF_LIA | QF_UFLIA) cp "$data/$file" "$dir/public-$(basename "$file")" ;;
            esac
        done < <(tail -n +2 "$data/MANIFEST.tsv")
    fi
}

if [ "${1:-}" = --set ]; then
    write_set "$2"
    exit 0
fi

build=${1:-$src/build}
limit=${2:-60}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
command -v z3 > /dev/null || { echo "z3 is not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
write_set "$tmp"

timed() {
    local t0 t1 out
    t0=$(date +%s.%N)
    out=$(timeout $((limit + 5)) "$@" 2> /dev/null | head -1)
    t1=$(date +%s.%N)
    echo "${out:-none} $(echo "$t1 - $t0" | bc)"
}

ours_sum=0; z3_sum=0; both=0; wrong=0; ours_only=0; z3_only=0
for f in "$tmp"/*.smt2; do
    read -r a ta < <(timed "$run" -t "$limit" "$f")
    read -r b tb < <(timed z3 -T:"$limit" "$f")
    verdict=""
    case "$a/$b" in
    sat/sat | unsat/unsat)
        both=$((both + 1))
        ours_sum=$(echo "$ours_sum + $ta" | bc)
        z3_sum=$(echo "$z3_sum + $tb" | bc)
        ;;
    sat/unsat | unsat/sat) wrong=$((wrong + 1)); verdict=DISAGREE ;;
    sat/* | unsat/*) ours_only=$((ours_only + 1)) ;;
    */sat | */unsat) z3_only=$((z3_only + 1)) ;;
    esac
    printf '%-58s ours %-7s %8.2fs   z3 %-7s %8.2fs %s\n' "$(basename "$f")" "$a" "$ta" "$b" "$tb" "$verdict"
done
echo "answered by both: $both (ours only: $ours_only, z3 only: $z3_only, disagreements: $wrong)"
echo "time on the files both answered: ours ${ours_sum}s, z3 ${z3_sum}s, ratio $(echo "scale=2; $ours_sum / $z3_sum" | bc)"
[ "$wrong" -eq 0 ]
