#!/usr/bin/env bash
# Every engine against its peer (or against itself, for the scaling rows) in
# one run: each row's own paired benchmark, started side by side, its whole
# output kept in OUT_DIR/ROW.log and its last lines printed when all are done.
# The rows and their commands:
#   hybrid    bench/zelk_hybrid/hybrid_default.sh BUILD 3
#   chain     bench/refinement/chain_scaling.sh BUILD 400 3
#   diamonds  bench/smteuf/vs_z3.sh BUILD 256 512 1024
#   smtlib    bench/smtlib/versus_z3.sh BUILD 20 1 OUT_DIR/smtlib.tsv
#   arrays    bench/smtarr/modes.sh BUILD QF_ABV/smtlib23 3 20 2 1
#   sat       bench/zsat/compare.py --driver BUILD/bench/zsat/zsat_dimacs --timeout 20 --jobs 2 --stats
#   ic3       bench/ic3/paired.py --bench BUILD/bench/ic3/ic3_bench --limit 20 --jobs 1 --peer "-abc pdr"
#   avy       the same with --ours "-a avy" --peer "-abc int"
#   bdd       bench/bdd/vs_buddy.sh BUILD 5
# Usage: peers.sh BUILD_DIR OUT_DIR [ROW...]   (default: every row)
# A row whose command fails (a wrong answer, a missing peer) says so in its
# log and in the summary; the exit status is 1 when any row failed.
set -uo pipefail
build=$(cd "${1:?usage: peers.sh BUILD_DIR OUT_DIR [ROW...]}" && pwd)
out=${2:?usage: peers.sh BUILD_DIR OUT_DIR [ROW...]}
shift 2
mkdir -p "$out"
out=$(cd "$out" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(hybrid chain diamonds smtlib arrays sat ic3 avy bdd)

row_command() {
  case $1 in
    hybrid) bash "$here/zelk_hybrid/hybrid_default.sh" "$build" 3 ;;
    chain) bash "$here/refinement/chain_scaling.sh" "$build" 400 3 ;;
    diamonds) bash "$here/smteuf/vs_z3.sh" "$build" 256 512 1024 ;;
    smtlib) bash "$here/smtlib/versus_z3.sh" "$build" 20 1 "$out/smtlib.tsv" ;;
    arrays) bash "$here/smtarr/modes.sh" "$build" QF_ABV/smtlib23 3 20 2 1 ;;
    sat) python3 "$here/zsat/compare.py" --driver "$build/bench/zsat/zsat_dimacs" --timeout 20 --jobs 2 --stats ;;
    ic3) python3 "$here/ic3/paired.py" --bench "$build/bench/ic3/ic3_bench" --limit 20 --jobs 1 --peer "-abc pdr" ;;
    avy) python3 "$here/ic3/paired.py" --bench "$build/bench/ic3/ic3_bench" --limit 20 --jobs 1 --ours "-a avy" --peer "-abc int" ;;
    bdd) bash "$here/bdd/vs_buddy.sh" "$build" 5 ;;
    *) echo "unknown row '$1' (rows: hybrid chain diamonds smtlib arrays sat ic3 avy bdd)" >&2; return 2 ;;
  esac
}

for r in "${rows[@]}"; do
  case $r in
    hybrid|chain|diamonds|smtlib|arrays|sat|ic3|avy|bdd) ;;
    *) row_command "$r"; exit 2 ;;
  esac
done

pids=()
for r in "${rows[@]}"; do
  ( start=$(date +%s)
    row_command "$r" > "$out/$r.log" 2>&1
    rc=$?
    echo "$rc $(( $(date +%s) - start ))" > "$out/$r.status" ) &
  pids+=($!)
done
wait "${pids[@]}"

failed=0
for r in "${rows[@]}"; do
  read -r rc secs < "$out/$r.status"
  [ "$rc" -eq 0 ] || failed=1
  echo "== $r (exit $rc, ${secs} s wall; whole output in $out/$r.log)"
  tail -n 12 "$out/$r.log"
done
exit $failed
