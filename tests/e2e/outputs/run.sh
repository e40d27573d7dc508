#!/usr/bin/env bash
# Output files in awkward places, and signals while one is being written.
# Each case runs in a directory of its own (made here and removed after),
# with copies of the inputs it needs.
#   run.sh <zelk> <case>
# Cases:
#   sigterm, sighup  the signal during a check with -o: the process ends by
#                    it and no hidden temporary file stays beside the target
#   file_size_limit  under a file-size limit of one block the failed write is
#                    reported ("File too large") and the script stops; the
#                    process is not ended by SIGXFSZ, and no temporary file
#                    stays
#   fifo             -o to a named pipe: its reader gets the whole output
#   links            -o through a link to a file and through a dangling link:
#                    the link stays and the file it names is written
#   long_name        -o to names of 249 and 255 characters
#   echo_full        echo -o /dev/full (also with -a) fails with the message
#                    of the failed write, and the script stops
#   same_file        a command that would write over a file it reads (the
#                    same name, a link, another path) refuses, and the file
#                    stays as it was
set -u
zelk=$1
name=$2
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$dir/line.jov" "$dir/../interrupt/chain100.jov" .
fail=0
bad() { echo "$name: $*"; fail=1; }
show() { for f in "$@"; do echo "--- $f"; cat "$f"; done; }
# Runs the tool on the script given as the words after the expected status.
run_script() {
  local expected=$1; shift
  printf '%s\n' "$@" >script.cmd
  "$zelk" -quiet -source script.cmd </dev/null >out 2>err
  local status=$?
  [ "$status" -eq "$expected" ] || { bad "exit status $status, expected $expected"; show out err; }
}
hidden_left() { ls -A | grep -q "^\.$1\." ; }

case $name in
  sigterm|sighup)
    sig=TERM; code=143
    [ "$name" = sighup ] && { sig=HUP; code=129; }
    printf 'set zelk_discrete_time\nzelk_check_refinement -i chain100.jov -a bdd -f xml -o res.xml\nquit\n' >script.cmd
    "$zelk" -quiet -source script.cmd </dev/null >out 2>err &
    pid=$!
    # The temporary file is made when the check starts; the check runs for
    # minutes.
    start=$SECONDS
    until hidden_left res.xml; do
      kill -0 "$pid" 2>/dev/null || { bad "the check ended before the signal"; show out err; exit 1; }
      [ $((SECONDS - start)) -gt 600 ] && { bad "no temporary output file"; exit 1; }
      sleep 0.05
    done
    kill -s "$sig" "$pid"
    wait "$pid" 2>/dev/null
    status=$?
    pid=
    [ "$status" -eq "$code" ] || bad "exit status $status, expected $code"
    hidden_left res.xml && { bad "temporary file left:"; ls -A; }
    [ -e res.xml ] && bad "res.xml written"
    ;;
  file_size_limit)
    printf 'set on_failure_script_quits 1\nset zelk_discrete_time\nzelk_check_refinement -i line.jov -a bdd -f xml -o uf.out\necho AFTER\nquit\n' >script.cmd
    # The limit is the tool's own: its standard output goes to a pipe.
    ( ulimit -f 1; exec "$zelk" -quiet -source script.cmd </dev/null 2>err ) | cat >out
    status=${PIPESTATUS[0]}
    [ "$status" -eq 255 ] || { bad "exit status $status, expected 255"; show err; }
    grep -qx "Error: could not write file uf.out: File too large" err || { bad "no write error"; show err; }
    grep -q AFTER out && bad "the script went on"
    hidden_left uf.out && { bad "temporary file left:"; ls -A; }
    [ -e uf.out ] && bad "uf.out written"
    ;;
  fifo)
    mkfifo pipe.xml
    timeout 600 cat pipe.xml >got &
    reader=$!
    printf 'set zelk_discrete_time\nzelk_check_refinement -i line.jov -a bdd -f xml -o pipe.xml\necho AFTER\nquit\n' >script.cmd
    timeout 600 "$zelk" -quiet -source script.cmd </dev/null >out 2>err
    status=$?
    wait "$reader"
    [ "$status" -eq 0 ] || { bad "exit status $status"; show out err; }
    grep -q AFTER out || bad "the script did not go on"
    grep -q "</ns:ZelkOutput>" got || { bad "the reader did not get the output"; show got; }
    [ -p pipe.xml ] || bad "the pipe was replaced"
    ;;
  links)
    echo old >kept.xml
    ln -s kept.xml to_file.xml
    ln -s sub/new.xml dangling.xml
    mkdir sub
    run_script 0 "set zelk_discrete_time" "zelk_check_refinement -i line.jov -a bdd -f xml -o to_file.xml" \
      "zelk_check_refinement -i line.jov -a bdd -f xml -o dangling.xml" quit
    for l in to_file.xml dangling.xml; do [ -L $l ] || bad "$l is no longer a link"; done
    grep -q "</ns:ZelkOutput>" kept.xml || bad "the file behind the link was not written"
    grep -q "</ns:ZelkOutput>" sub/new.xml || bad "the file named by the dangling link was not written"
    [ -z "$(ls -A sub | grep -v '^new.xml$')" ] || { bad "other files beside the written one:"; ls -A sub; }
    ;;
  long_name)
    for n in 249 255; do
      file=$(printf 'm%.0s' $(seq "$n")).xml
      file=${file:0:$n}
      run_script 0 "set zelk_discrete_time" "zelk_check_refinement -i line.jov -a bdd -f xml -o $file" quit
      grep -q "</ns:ZelkOutput>" "$file" 2>/dev/null || bad "the file of $n characters was not written"
      rm -f "$file"
    done
    [ -z "$(ls -A | grep '^\.')" ] || { bad "hidden files left:"; ls -A; }
    ;;
  echo_full)
    for a in "" "-a"; do
      run_script 255 "set on_failure_script_quits 1" "echo $a -o /dev/full some-text" "echo AFTER" quit
      grep -qx "Error: could not write file /dev/full: No space left on device" err || { bad "no write error (echo $a)"; show err; }
      grep -q AFTER out && bad "the script went on (echo $a)"
    done
    run_script 0 "echo -o words.txt some text" "echo -a -o words.txt more" quit
    [ "$(cat words.txt)" = "some text 
more " ] || { bad "echo -o wrote:"; cat words.txt; }
    ;;
  same_file)
    cp "$dir/../zelk/specs/param_chain.jov" pa.jov
    ln -s pa.jov alias.jov
    sum=$(cksum <pa.jov)
    for o in pa.jov alias.jov ./pa.jov "$work/pa.jov"; do
      run_script 255 "set on_failure_script_quits 1" "zelk_instantiate_parametric_arch -i pa.jov -p \"n = 2\" -o $o" quit
      grep -qx "Error: the output file $o (-o) is the file pa.jov (-i) that the command reads: it is not written over" err ||
        { bad "no refusal for -o $o"; show err; }
    done
    [ "$(cksum <pa.jov)" = "$sum" ] || bad "pa.jov was changed"
    sum=$(cksum <line.jov)
    run_script 255 "set on_failure_script_quits 1" "set zelk_discrete_time" \
      "zelk_check_refinement -i line.jov -a bdd -f xml -o line.jov" quit
    grep -q "is the file line.jov (-i) that the command reads" err || { bad "no refusal for the check"; show err; }
    [ "$(cksum <line.jov)" = "$sum" ] || bad "line.jov was changed"
    # Another file of the same name elsewhere is written.
    mkdir other
    run_script 0 "zelk_instantiate_parametric_arch -i pa.jov -p \"n = 2\" -o other/pa.jov" quit
    grep -q COMPONENT other/pa.jov || bad "other/pa.jov was not written"
    ;;
  *) echo "unknown case $name"; exit 2 ;;
esac
exit $fail
