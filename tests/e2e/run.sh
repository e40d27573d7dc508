#!/usr/bin/env bash
# Runs one end-to-end case: CASE.cmd is a command script for the tool.
# Beside it:
#   CASE.args      command-line words (optional, one line; default: the
#                  script is given with -source, without the banner (-quiet);
#                  "@CMD@" stands for the script name, "@DIR@" for its
#                  directory; the case runs in that directory)
#   CASE.env       environment settings, one NAME=value a line, "#" lines are
#                  comments (optional; "@DIR@" and "@HOME@" are replaced)
#   CASE.home/     files copied into the empty home folder (optional)
#   CASE.out       expected standard output (optional)
#   CASE.err       expected standard error (optional)
#   CASE.status    expected exit status (optional, default 0)
#   CASE.stdin     standard input (optional, default /dev/null)
#   CASE.filter    sed script applied to both outputs and to both expected
#                  files before they are compared (optional; masks figures
#                  that change per run, so it must leave its own output as
#                  it is)
#   CASE.cpu       the CPU seconds the tool may use (optional; for a case
#                  that once ran for ever: CPU time, so that a loaded machine
#                  does not stop it, scaled as tests/limits.sh says)
# The case runs in a copy of its directory with HOME pointing to an empty
# folder, so no rc file of the user is read, and the files a case writes
# beside its inputs meet no other run of the suite from the same sources
# (the sanitizer build's beside the plain one's, say). The copy's files are
# hard links to the sources (a copy of every file cost more than most
# cases): a case may make and remove files there, and one that writes into
# an existing file, which would change the sources, fails. The rest of the tree
# is reached through links from the copy's parents, so that a case's
# relative paths lead where they do in the sources.
# With --example first (the examples/ of the repository): CASE.out must exist,
# and a missing CASE.err means that nothing may be written to standard error.
# With E2E_KEEP_OUTPUT set to a path, the run's standard output as printed
# (before any filter) is copied there, for a later test to compare another
# run with (see repeatable.sh).
set -u
source "$(dirname "$0")/../limits.sh"
example=0
if [ "${1:-}" = --example ]; then example=1; shift; fi
zelk=$1
case=$2
dir=$(dirname "$case")
base=${case%.cmd}
name=$(basename "$base")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
root=$(cd "$(dirname "$0")/../.." && pwd)
rest=$(cd "$dir" && pwd); rest=${rest#"$root"/}
from=$root; to=$work/tree
mkdir "$to"
while [ -n "$rest" ]; do
  part=${rest%%/*}
  if [ "$part" = "$rest" ]; then rest=; else rest=${rest#*/}; fi
  links=()
  for e in "$from"/* "$from"/.[!.]*; do
    [ -e "$e" ] && [ "${e##*/}" != "$part" ] && links+=("$e")
  done
  [ ${#links[@]} -gt 0 ] && ln -s "${links[@]}" "$to/"
  from=$from/$part; to=$to/$part
  if [ -z "$rest" ]; then cp -al "$from" "$to"; else mkdir "$to"; fi
done
dir=$to
args="-quiet -source @CMD@"
[ -f "$base.args" ] && args=$(head -n 1 "$base.args")
args=${args//@CMD@/$(basename "$case")}  # the case runs in its directory
args=${args//@DIR@/$dir}
[ -d "$base.home" ] && cp -R "$base.home/." "$work/home/"
envs=()
if [ -f "$base.env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in ''|'#'*) continue ;; esac
    line=${line//@DIR@/$(cd "$dir" && pwd)}
    line=${line//@HOME@/$work/home}
    envs+=("$line")
  done <"$base.env"
fi
stdin=/dev/null
[ -f "$base.stdin" ] && stdin=$base.stdin
limit=
[ -f "$base.cpu" ] && limit="within $(tr -d '[:space:]' <"$base.cpu") "
touch "$work/start"
(cd "$dir" && export HOME="$work/home" && for e in ${envs[@]+"${envs[@]}"}; do export "$e"; done && eval "$limit\"\$zelk\" $args" <"$stdin" >"$work/out" 2>"$work/err")
status=$?
[ -n "${E2E_KEEP_OUTPUT:-}" ] && cp "$work/out" "$E2E_KEEP_OUTPUT"
written=$(find "$dir" -type f -links +1 -newer "$work/start" -print)
[ -n "$written" ] && { echo "$name: the case wrote into files of the sources (run it on copies): $written"; exit 1; }
expected=0
[ -f "$base.status" ] && expected=$(tr -d '[:space:]' <"$base.status")
fail=0
if [ "$status" != "$expected" ]; then
  echo "$name: exit status $status, expected $expected"; fail=1
  [ -n "$limit" ] && [ "$status" = 124 ] && echo "$name: stopped after $(cat "$base.cpu") CPU seconds"
fi
if [ -f "$base.filter" ]; then
  for s in out err; do
    sed -E -f "$base.filter" "$work/$s" >"$work/$s.f" && mv "$work/$s.f" "$work/$s"
  done
fi
if [ $example -eq 1 ]; then
  if [ ! -f "$base.out" ]; then echo "$name: the example has no expected output $name.out"; fail=1; fi
  [ -f "$base.err" ] || : >"$work/expected.err"
fi
for s in out err; do
  expected_file=$base.$s
  [ $example -eq 1 ] && [ $s = err ] && [ ! -f "$base.err" ] && expected_file=$work/expected.err
  if [ -f "$base.filter" ] && [ -f "$expected_file" ]; then
    sed -E -f "$base.filter" "$expected_file" >"$work/expected.$s.f"
    expected_file=$work/expected.$s.f
  fi
  if [ -f "$expected_file" ] && ! diff -u "$expected_file" "$work/$s" >"$work/diff"; then
    echo "$name: std$s differs:"; cat "$work/diff"; fail=1
  fi
done
if [ $fail -ne 0 ]; then
  echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
fi
exit $fail
