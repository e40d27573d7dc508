#!/usr/bin/env bash
# Runs every file of the public SMT-LIB set through smt_run and through z3
# (and cvc5, when it is installed), a few files at a time, checks the
# answers against the manifest's reference answers, and prints a table per
# logic: files, files each solver answers, and over the files both ours and
# z3 answer the geometric mean of the time
# ratio (ours / z3) and the two time sums, all in CPU seconds of the whole
# process.
#   bench/smtlib/versus_z3.sh [build-dir] [seconds-per-file] [jobs] [out.tsv]
# The per-file lines (file, then answer and seconds of ours, z3 and cvc5) go to
# out.tsv (default: a temporary file, removed afterwards). A wrong answer of
# any solver is listed after the table and makes the exit status 1.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build}
limit=${2:-60}
jobs=${3:-3}
out=${4:-}
data=${SMTLIB_DATA:-/work/shared/bench-data/smtlib}
run=$build/tests/smt_run
[ -x "$run" ] || { echo "no $run: build the smt_run target first" >&2; exit 2; }
command -v z3 >/dev/null || { echo "z3 is not installed" >&2; exit 2; }
keep=1
if [ -z "$out" ]; then
  out=$(mktemp)
  keep=0
fi

# Prints the first answer line of "$@" (none when there is none) and the
# CPU seconds (user + system) of the whole process, its children included:
# on a loaded machine wall-clock time would mostly measure the load.
cpu_run() {
  local t a
  t=$(mktemp)
  a=$(/usr/bin/time -f '%U %S' -o "$t" timeout $((limit + 10)) "$@" 2>&1 | grep -E '^(sat|unsat|unknown)$' | head -1)
  printf '%s\t%.3f' "${a:-none}" "$(awk 'END { print $1 + $2 }' "$t")"
  rm -f "$t"
}

one() {
  local f=$1 c=
  command -v cvc5 >/dev/null && c=$(cpu_run cvc5 --tlimit=$((limit * 1000)) "$data/$f")
  printf '%s\t%s\t%s\t%s\n' "$f" "$(cpu_run "$run" -t "$limit" "$data/$f")" \
    "$(cpu_run z3 -T:"$limit" "$data/$f")" "${c:-none	0}"
}
export -f one cpu_run
export run data limit

awk -F'\t' 'NR > 1 { print $1 }' "$data/MANIFEST.tsv" | xargs -P "$jobs" -I{} bash -c 'one "$1"' _ {} > "$out"

python3 - "$data/MANIFEST.tsv" "$out" <<'EOF'
import math, sys
ref = {}
for line in open(sys.argv[1]):
    p = line.rstrip('\n').split('\t')
    if p[0] != 'file':
        ref[p[0]] = (p[1], p[10])
rows = sorted(line.rstrip('\n').split('\t') for line in open(sys.argv[2]))
per, wrong = {}, []
for f, o, ot, z, zt, c, ct in rows:
    logic, r = ref[f]
    so, sz = o in ('sat', 'unsat'), z in ('sat', 'unsat')
    for who, a, solved in (('ours', o, so), ('z3', z, sz), ('cvc5', c, c in ('sat', 'unsat'))):
        if solved and r != 'unknown' and a != r:
            wrong.append('%s %s: %s, reference %s' % (who, f, a, r))
    d = per.setdefault(logic, [0, 0, 0, [], 0.0, 0.0])
    d[0] += 1; d[1] += so; d[2] += sz
    if so and sz:
        d[3].append(math.log(max(float(ot), 0.005) / max(float(zt), 0.005)))
        d[4] += float(ot); d[5] += float(zt)
print('%-18s %5s %5s %5s %5s %9s %9s %9s' % ('logic', 'files', 'ours', 'z3', 'both', 'ours/z3', 'ours s', 'z3 s'))
total = [0, 0, 0, [], 0.0, 0.0]
for logic in sorted(per):
    d = per[logic]
    for i in (0, 1, 2, 4, 5):
        total[i] += d[i]
    total[3] += d[3]
for logic, d in sorted(per.items()) + [('all', total)]:
    g = '%9.2f' % math.exp(sum(d[3]) / len(d[3])) if d[3] else '%9s' % '-'
    print('%-18s %5d %5d %5d %5d %s %9.2f %9.2f' % (logic, d[0], d[1], d[2], len(d[3]), g, d[4], d[5]))
for w in wrong:
    print('WRONG ' + w)
sys.exit(1 if wrong else 0)
EOF
status=$?
[ "$keep" = 1 ] || rm -f "$out"
exit $status
