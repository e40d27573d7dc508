#!/bin/bash
# Runs the BDD checking driver on one model and compares its output (both
# streams, in order) with the expected .out file. The first line of the
# model may hold extra driver options as "-- args: ...".
driver=$1
model=$2
expected=${model%.smv}.out
args=$(sed -n '1s/^-- args: //p' "$model")
cd "$(dirname "$model")" || exit 1
actual=$("$driver" $args "$(basename "$model")" 2>&1)
if [ "$actual" != "$(cat "$expected")" ]; then
  diff <(echo "$actual") "$expected"
  exit 1
fi
