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
printf 'p cnf 2147483647 1\n1 0\n' >"$dir/huge.cnf"
expect "huge header" 1 "exceed the solver's limit" "$driver" "$dir/huge.cnf"
printf 'p cnf 400000000 1\n1 0\n' >"$dir/big.cnf"
expect "out of memory" 1 "error: $dir/big.cnf: out of memory" bash -c "ulimit -v 1500000; exec \"$driver\" \"$dir/big.cnf\""
[ $fail = 0 ] && echo "driver checks passed"
exit $fail
