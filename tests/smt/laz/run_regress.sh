#!/bin/bash
# Integer and mixed arithmetic regressions: every regress/*.smt2 names its
# expected answer (a "; expect: sat|unsat" line; a script of several checks
# lists their answers in order, the models are not checked then) and one or
# more option sets
# ("; options: ..." lines, none meaning the defaults). Each file is run with
# each option set under the time limit; the answer must be the expected one
# and every model must make the assertions true (exact rationals).
#   run_regress.sh SMT_RUN [SECONDS]
smt_run=$1
limit=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../la/check_smt_model.py
source "$here/../../limits.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0
for f in "$here"/regress/*.smt2; do
    expect=$(sed -n 's/^; expect: //p' "$f")
    mapfile -t sets < <(sed -n 's/^; options: //p' "$f")
    [ ${#sets[@]} -eq 0 ] && sets=("")
    for opts in "${sets[@]}"; do
        # shellcheck disable=SC2086
        within $((limit + 5)) "$smt_run" -t "$limit" $opts "$f" > "$tmp/out" 2>&1
        got=$(head -"$(wc -w <<< "$expect")" "$tmp/out" | tr '\n' ' ' | sed 's/ $//')
        verdict=ok
        if [ "$got" != "$expect" ]; then
            verdict="got '$got', expected $expect"
        elif [ "$got" = sat ] && ! python3 "$check" "$f" "$tmp/out" > "$tmp/check" 2>&1; then
            verdict="bad model: $(head -3 "$tmp/check" | tr '\n' ' ')"
        fi
        [ "$verdict" = ok ] || bad=$((bad + 1))
        echo "$(basename "$f") [$opts]: $verdict"
    done
done
[ $bad -eq 0 ] || { echo "$bad failures"; exit 1; }
echo "all regressions pass"
