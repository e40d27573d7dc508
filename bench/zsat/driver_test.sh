#!/usr/bin/env bash
# Checks of the DIMACS driver: answers with both phase settings and with
# tuning options, refused options, and problems the solver cannot hold
# answered with the driver's own error and exit 1.
set -u
driver="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
expect() {  # name, wanted status, wanted stderr text (substring), command...
  local name=$1 want=$2 text=$3
  shift 3
  "$@" >"$dir/out" 2>"$dir/err"
  local rc=$?
  if [ "$rc" != "$want" ] || ! grep -qF -- "$text" "$dir/err" "$dir/out"; then
    echo "FAIL $name: status $rc (want $want)"; cat "$dir/err"; fail=1
  fi
}
printf 'p cnf 3 4\n1 2 0\n-1 2 0\n1 -2 0\n-3 0\n' >"$dir/sat.cnf"
printf 'p cnf 1 2\n1 0\n-1 0\n' >"$dir/unsat.cnf"
for p in "" -p; do
  expect "sat $p" 10 "s SATISFIABLE" "$driver" $p "$dir/sat.cnf"
  expect "unsat $p" 20 "s UNSATISFIABLE" "$driver" $p "$dir/unsat.cnf"
done
# Tuning options by name reach the solver; a value out of range or an
# unknown word is refused before any solving.
expect "options sat" 10 "s SATISFIABLE" "$driver" -rfirst=1 -no-luby -min-learnts=5 "$dir/sat.cnf"
expect "options unsat" 20 "s UNSATISFIABLE" "$driver" -rinc=1.5 -ccmin-mode=0 "$dir/unsat.cnf"
expect "option range" 1 'too small for option "rfirst"' "$driver" -rfirst=0 "$dir/sat.cnf"
expect "unknown option" 1 "usage: zsat_dimacs" "$driver" -no-such-option "$dir/sat.cnf"
# A conflict limit ends a search that needs more conflicts with "s UNKNOWN"
# and status 0, after printing the counters; one that needs fewer answers.
# Five pigeons in four holes take some 30 conflicts.
printf 'p cnf 20 45\n1 2 3 4 0\n5 6 7 8 0\n9 10 11 12 0\n13 14 15 16 0\n17 18 19 20 0\n-1 -5 0\n-1 -9 0\n-1 -13 0\n-1 -17 0\n-5 -9 0\n-5 -13 0\n-5 -17 0\n-9 -13 0\n-9 -17 0\n-13 -17 0\n-2 -6 0\n-2 -10 0\n-2 -14 0\n-2 -18 0\n-6 -10 0\n-6 -14 0\n-6 -18 0\n-10 -14 0\n-10 -18 0\n-14 -18 0\n-3 -7 0\n-3 -11 0\n-3 -15 0\n-3 -19 0\n-7 -11 0\n-7 -15 0\n-7 -19 0\n-11 -15 0\n-11 -19 0\n-15 -19 0\n-4 -8 0\n-4 -12 0\n-4 -16 0\n-4 -20 0\n-8 -12 0\n-8 -16 0\n-8 -20 0\n-12 -16 0\n-12 -20 0\n-16 -20 0\n' >"$dir/php.cnf"
expect "limit reached" 0 "s UNKNOWN" "$driver" -s -l 1 "$dir/php.cnf"
expect "limit counters" 0 "c conflicts " "$driver" -s -l 1 "$dir/php.cnf"
expect "limit not reached" 20 "s UNSATISFIABLE" "$driver" -l 100000 "$dir/php.cnf"
printf 'p cnf 2147483647 1\n1 0\n' >"$dir/huge.cnf"
expect "huge header" 1 "exceed the solver's limit" "$driver" "$dir/huge.cnf"
printf 'p cnf 400000000 1\n1 0\n' >"$dir/big.cnf"
expect "out of memory" 1 "error: $dir/big.cnf: out of memory" bash -c "ulimit -v 1500000; exec \"$driver\" \"$dir/big.cnf\""
[ $fail = 0 ] && echo "driver checks passed"
exit $fail
