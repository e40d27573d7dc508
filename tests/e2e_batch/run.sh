#!/bin/bash
# Runs the batch driver on one model with the command-line words of the
# model's first line ("-- args: ..."; "@MODEL@" is the model's file name)
# and compares both output streams, in order, then "status: N", then every
# file the run wrote whose name ends in ".out.smv" (after a "=== NAME"
# line), with the expected .out file next to the model. A script with the
# model's name and the extension .cmd is copied next to it.
driver=$1
model=$2
expected=${model%.smv}.out
args=$(sed -n '1s/^-- args: //p' "$model")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cp "$model" "$work/run/"
[ -f "${model%.smv}.cmd" ] && cp "${model%.smv}.cmd" "$work/run/"
args=${args//@MODEL@/$(basename "$model")}
(
  cd "$work/run" || exit 1
  HOME="$work" "$driver" $args 2>&1
  echo "status: $?"
  for f in *.out.smv; do
    [ -f "$f" ] && { echo "=== $f"; cat "$f"; }
  done
) >"$work/actual"
diff "$work/actual" "$expected"
