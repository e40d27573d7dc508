#!/bin/sh
# Runs ic3_bench for several engines and for berkeley-abc's "pdr" and "int"
# on the public AIGER set (or the files given after the configurations),
# JOBS configurations at a time, then prints one summary line per
# configuration: solved, wrong, timeouts, errors, CPU time on the solved
# instances and PAR-2 (a timeout or an unsolved instance counts twice the
# limit).
#
# Usage: compare_engines.sh BENCH_BINARY OUT_DIR SECONDS [config ...]
# A configuration is a name and its options separated by commas, for
# example "itp,-a,itp" or "itp-simpl,-a,itp,-simpl,3" or "abc-pdr,-abc,pdr".
set -e
BIN=$1; OUT=$2; LIMIT=$3; shift 3
JOBS=${JOBS:-3}
mkdir -p "$OUT"
[ $# -gt 0 ] || set -- "ic3,-a,ic3" "itp,-a,itp" "dar,-a,dar" "avy,-a,avy" "abc-pdr,-abc,pdr" "abc-int,-abc,int"
# Batches of JOBS configurations (plain sh has no portable job count).
running=0
for cfg in "$@"; do
  name=${cfg%%,*}
  opts=$(echo "${cfg#*,}" | tr ',' ' ')
  [ "$name" = "$cfg" ] && opts=""
  echo "$name: $opts" >&2
  ( "$BIN" "$LIMIT" -- $opts > "$OUT/$name.csv" 2>/dev/null || true ) &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait; running=0; fi
done
wait
printf "%-14s %6s %6s %8s %6s %10s %10s\n" config solved wrong timeout error cpu_solved par2
for cfg in "$@"; do
  f="$OUT/${cfg%%,*}.csv"
  awk -F, -v L="$LIMIT" -v n="$(basename "$f" .csv)" '
    NR == 1 || /^#/ { next }
    { total++; t = $4 + 0 }
    $6 == "ok" { solved++; cpu += t; par += t; next }
    $6 == "WRONG" { wrong++ }
    $3 == "timeout" { to++ }
    $3 == "error" { err++ }
    { par += 2 * L }
    END { printf "%-14s %3d/%-3d %6d %8d %6d %10.1f %10.1f\n", n, solved, total, wrong, to, err, cpu, par }' "$f"
done
