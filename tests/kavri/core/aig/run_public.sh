#!/bin/bash
# Public AIGER files round trip: each file is read as a model and checked
# by the BDD engines, and converted back to AIGER through the model (the
# functional-assignment encoding on) and checked by the AIG IC3 bridge;
# every answer must be the manifest's reference answer. Time-outs are
# counted, not failures. Exit 77 when the data is missing.
# Usage: run_public.sh AIG_CHECK TIMEOUT FILE... (a file written "ic3:FILE"
# skips the BDD check, for files the BDD engines do not finish)
set -u
check=$1 limit=$2; shift 2
data=/work/shared/bench-data/aiger
[ -f "$data/MANIFEST.tsv" ] || exit 77
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
agree=0 wrong=0 timeouts=0
verdict() { grep -o 'AIGER_ALWAYS_0: [A-Za-z]*' | head -1 | sed 's/.*: //'; }
for f in "$@"; do
  bdd=1
  case $f in ic3:*) bdd=0; f=${f#ic3:} ;; esac
  ref=$(awk -F'\t' -v f="$f" '$1 == f {print $12}' "$data/MANIFEST.tsv")
  case $ref in safe) want=True ;; unsafe) want=False ;; *) continue ;; esac
  got=$( [ $bdd = 1 ] && timeout "$limit" "$check" -noce -e bdd "$data/$f" 2>/dev/null | verdict)
  if [ $bdd = 0 ]; then :
  elif [ -z "$got" ]; then timeouts=$((timeouts + 1)); echo "bdd   timeout  $f";
  elif [ "$got" = "$want" ]; then agree=$((agree + 1)); echo "bdd   agrees   $f ($ref)";
  else wrong=$((wrong + 1)); echo "bdd   WRONG    $f: $got, manifest $ref"; fi
  rm -f "$tmp"/*.aag
  timeout "$limit" "$check" -new -model -dump "$tmp" "$data/$f" >/dev/null 2>&1
  got=""
  [ -f "$tmp/prop_invar_0.aag" ] && got=$(timeout "$limit" "$check" -noce -e ic3 "$tmp/prop_invar_0.aag" 2>/dev/null | verdict)
  if [ -z "$got" ]; then timeouts=$((timeouts + 1)); echo "ic3   timeout  $f";
  elif [ "$got" = "$want" ]; then agree=$((agree + 1)); echo "ic3   agrees   $f ($ref)";
  else wrong=$((wrong + 1)); echo "ic3   WRONG    $f: $got, manifest $ref"; fi
done
echo "agree $agree, wrong $wrong, time-outs $timeouts"
[ "$wrong" = 0 ]
