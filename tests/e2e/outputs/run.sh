#!/usr/bin/env bash
# Output files in awkward places, and signals while one is being written.
# Each case runs in a directory of its own (made here and removed after),
# with copies of the inputs it needs.
#   run.sh <zelk> <case>
# Cases:
#   sigterm, sighup  the signal during a check with -o: the process ends by
#                    it, no hidden temporary file stays beside the target and
#                    the target is the empty file the writability test of -o
#                    made
#   file_size_limit  under a file-size limit of one block the failed write is
#                    reported ("File too large") and the script stops; the
#                    process is not ended by SIGXFSZ, no temporary file
#                    stays and the target stays empty
#   fifo             -o to a named pipe: its reader gets the whole output
#   links            -o through a link to a file and through a dangling link:
#                    the link stays and the file it names is written
#   long_name        -o to names of 249 and 255 characters
#   echo_full        echo -o /dev/full (also with -a) fails with the message
#                    of the failed write, and the script stops
#   same_file        a command that would write over a file it reads (the
#                    same name, a link, another path) refuses, and the file
#                    stays as it was
#   session_inputs   nor over a file the session reads from: the
#                    specification read by an earlier command (also with
#                    zelk_show_traces, and with -i naming another file), the
#                    script being run and one that sources it, an rc file;
#                    a script that has ended may be written
#   mapped_leaf      the same for a leaf implementation the command reads
#                    through its mapping file (-m), for the three commands
#                    that read one and write -o
#   own_stdout       -o /dev/stdout (standard output a file or a pipe) and
#                    /dev/stderr: the text joins the stream between what was
#                    printed before and after it
#   fifo_interrupt   -o to a named pipe without a reader: SIGINT ends the
#                    wait, the command fails and the session goes on
#   fifo_input       an input (-i, -I, -m, -x, source) that is a named pipe
#                    without a writer: SIGINT ends the wait, the script
#                    fails (status 255 with on_failure_script_quits), the
#                    script's abort the last line of the error stream (the
#                    command may say the input was not read); with a writer
#                    the text is read
#   reader_gone      a reader that stops early (-o to a named pipe, standard
#                    output a pipe): a write error reported as such, not the
#                    end of the process by SIGPIPE
#   stdout_full      standard output on /dev/full: reported, failure status
#   out_of_memory    memory exhausted in SAT BMC, IC3 and hybrid SMT BMC:
#                    the out-of-memory report and status 1, no abort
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
    [ -s res.xml ] && bad "res.xml written"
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
    [ -s uf.out ] && bad "uf.out written"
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
    # Nor the specification that an earlier command read, which a command
    # without -i works on.
    run_script 255 "set on_failure_script_quits 1" "set zelk_discrete_time" "go_zelk -i line.jov" \
      "zelk_check_refinement -a bdd -f xml -o line.jov" quit
    grep -qx "Error: the output file line.jov (-o) is the specification line.jov that the command works on: it is not written over" err ||
      { bad "no refusal for the read specification"; show err; }
    [ "$(cksum <line.jov)" = "$sum" ] || bad "line.jov was changed by a command without -i"
    # Another file of the same name elsewhere is written.
    mkdir other
    run_script 0 "zelk_instantiate_parametric_arch -i pa.jov -p \"n = 2\" -o other/pa.jov" quit
    grep -q COMPONENT other/pa.jov || bad "other/pa.jov was not written"
    ;;
  session_inputs)
    mkdir home sub
    echo "echo FROM-RC" >home/.zelkrc
    cp line.jov other.jov
    ln -s ../script.cmd sub/run.cmd
    saved() { cksum line.jov script.cmd outer.cmd home/.zelkrc 2>/dev/null; }
    check="zelk_check_refinement -i line.jov -a bmc -k 2 -f xml"
    # The output, what the refusal names, then the commands of the script
    # (a check comes first, so that the session holds a specification and
    # a trace).
    while IFS='|' read -r out named extra; do
      printf '%s\n' "set on_failure_script_quits 1" "set zelk_discrete_time" "${check% -f xml}" "${extra/@O@/-o $out}" "echo AFTER" quit \
        >script.cmd
      printf 'source script.cmd\n' >outer.cmd
      sum=$(saved)
      HOME=$work/home "$zelk" -quiet -source outer.cmd </dev/null >out 2>err
      status=$?
      what=${extra/@O@/-o $out}
      [ "$status" -eq 255 ] || { bad "$what: exit status $status, expected 255"; show out err; }
      grep -qx "Error: the output file $out (-o) is $named: it is not written over" err ||
        { bad "$what: no refusal naming $named"; show err; }
      grep -q AFTER out && bad "$what: the script went on"
      [ "$(saved)" = "$sum" ] || bad "$what: a file was changed"
    done <<EOF
line.jov|the specification line.jov that the command works on|zelk_show_traces @O@ 1
./line.jov|the specification line.jov that the command works on|zelk_check_refinement -i other.jov -a bmc -k 2 -f xml @O@
script.cmd|the script script.cmd being run|$check @O@
sub/run.cmd|the script script.cmd being run|zelk_show_traces @O@
outer.cmd|the script outer.cmd being run|$check @O@
$work/home/.zelkrc|the rc file $work/home/.zelkrc read at start|zelk_show_traces @O@
EOF
    grep -q FROM-RC out || bad "the rc file was not read"
    # A script that has ended is no longer read: it may be written.
    printf 'echo GENERATED\n' >gen.cmd
    run_script 0 "set zelk_discrete_time" "source gen.cmd" "$check -o gen.cmd" "zelk_show_traces -o trace.txt" quit
    grep -q "</ns:ZelkOutput>" gen.cmd || bad "the script that had ended was not written"
    grep -q "Trace" trace.txt || bad "zelk_show_traces -o trace.txt did not write"
    ;;
  mapped_leaf)
    ex=$dir/../../../examples/contracts
    cp "$ex/redundant_sensors.jov" "$ex/Sensor.smv" "$ex/sensors.map" "$ex/sensor_faults.xml" .
    sum=$(cksum <Sensor.smv)
    for cmd in "zelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x sensor_faults.xml -f xml" \
               "zelk_print_system_implementation -i redundant_sensors.jov -m sensors.map" \
               "zelk_check_composite_impl -i redundant_sensors.jov -m sensors.map -f xml"; do
      for o in Sensor.smv ./Sensor.smv; do
        run_script 255 "set on_failure_script_quits 1" "set zelk_discrete_time" "$cmd -o $o" quit
        grep -qx "Error: the output file $o (-o) is the file Sensor.smv (-m) that the command reads: it is not written over" err ||
          { bad "no refusal for ${cmd%% *} -o $o"; show err; }
        [ "$(cksum <Sensor.smv)" = "$sum" ] || { bad "${cmd%% *} -o $o changed Sensor.smv"; cp "$ex/Sensor.smv" .; }
      done
    done
    # A file of another name is written.
    run_script 0 "set zelk_discrete_time" "zelk_print_system_implementation -i redundant_sensors.jov -m sensors.map -o sys.smv" quit
    grep -q "MODULE" sys.smv || bad "sys.smv was not written"
    ;;
  own_stdout)
    script() { printf 'set zelk_discrete_time\necho BEFORE\nzelk_check_refinement -i line.jov -a bdd -f xml_no_text -o %s\necho AFTER\nquit\n' "$1" >script.cmd; }
    # The lines of the session in order: BEFORE, the whole document, AFTER.
    in_order() { tr -d ' ' <"$1" | grep -x 'BEFORE\|AFTER\|<?xml.*\|</ns:ZelkOutput>' | tr '\n' ' '; }
    want='BEFORE <?xmlversion="1.0"encoding="UTF-8"?> </ns:ZelkOutput> AFTER '
    script /dev/stdout
    "$zelk" -quiet -source script.cmd </dev/null >file.out 2>err
    status=$?
    [ "$status" -eq 0 ] || { bad "stdout a file: exit status $status"; show err; }
    [ "$(in_order file.out)" = "$want" ] || { bad "stdout a file:"; show file.out; }
    "$zelk" -quiet -source script.cmd </dev/null 2>err | cat >pipe.out
    [ "$(in_order pipe.out)" = "$want" ] || { bad "stdout a pipe:"; show pipe.out err; }
    # /dev/stderr: the document is on the error stream, the echoes are not.
    script /dev/stderr
    "$zelk" -quiet -source script.cmd </dev/null >out 2>err.out
    grep -q "</ns:ZelkOutput>" err.out || { bad "-o /dev/stderr:"; show err.out; }
    grep -q AFTER out || bad "-o /dev/stderr: the script did not go on"
    ;;
  fifo_interrupt)
    mkfifo pipe.xml
    # "ready" is made just before the command starts (SIGINT before any
    # command would end the process, as it should).
    printf 'set zelk_discrete_time\n!touch ready\nzelk_check_refinement -i line.jov -a bdd -f xml -o pipe.xml\nquit\n' >script.cmd
    # After the failed script, the session reads its standard input.
    printf 'echo STILL-HERE\nquit\n' >input
    "$zelk" -quiet -source script.cmd <input >out 2>err &
    pid=$!
    for _ in $(seq 600); do [ -e ready ] && break; sleep 0.1; done
    # Waiting for a reader: the process sleeps, it has not ended.
    sleep 1
    kill -0 "$pid" 2>/dev/null || { bad "the command did not wait for a reader"; show out err; exit 1; }
    kill -INT "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      bad "SIGINT did not end the wait"
    else
      wait "$pid"
      status=$?
      [ "$status" -eq 0 ] || bad "exit status $status"
      grep -q Interrupt out || { bad "no interrupt reported"; show out err; }
      grep -q STILL-HERE out || { bad "the session did not go on"; show out err; }
    fi
    pid=
    [ -p pipe.xml ] || bad "the pipe was replaced"
    ;;
  fifo_input)
    ex=$dir/../../../examples/contracts
    cp "$ex/redundant_sensors.jov" "$ex/Sensor.smv" "$ex/sensors.map" "$ex/sensor_faults.xml" .
    cp "$dir/../zelk/specs/param_chain.jov" .
    mkfifo fi
    while IFS= read -r cmd; do
      # "ready" is made just before the command starts.
      printf '%s\n' "set on_failure_script_quits 1" "set zelk_discrete_time" "!touch ready" "$cmd" "echo AFTER" quit \
        >script.cmd
      rm -f ready
      "$zelk" -quiet -source script.cmd </dev/null >out 2>err &
      pid=$!
      for _ in $(seq 600); do [ -e ready ] && break; sleep 0.1; done
      sleep 0.5
      kill -0 "$pid" 2>/dev/null || { bad "$cmd: did not wait for a writer"; show out err; continue; }
      kill -INT "$pid"
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$pid" 2>/dev/null; then
        bad "$cmd: SIGINT did not end the wait"
        kill -KILL "$pid"
        wait "$pid"
      else
        wait "$pid"
        status=$?
        [ "$status" -eq 255 ] || bad "$cmd: exit status $status, expected 255"
        grep -qx Interrupt out || { bad "$cmd: no interrupt reported"; show out; }
        grep -q AFTER out && bad "$cmd: the script went on"
        [ "$(tail -n 1 err)" = "aborting 'source script.cmd'" ] || { bad "$cmd: error stream:"; show err; }
      fi
      pid=
    done <<'EOF'
zelk_check_syntax -i fi
zelk_check_implementation -i redundant_sensors.jov -I fi -c Sensor
zelk_instantiate_parametric_arch -i param_chain.jov -I fi
zelk_compute_fault_tree -i redundant_sensors.jov -m fi -x sensor_faults.xml
zelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x fi
source fi
EOF
    [ -p fi ] || bad "the pipe was replaced"
    # A writer's text is read. (The fault tree reads its -x file once per
    # leaf: a pipe gives it once.)
    printf 'echo FROM-PIPE\n' >feed.cmd
    while IFS='|' read -r cmd feed expect; do
      timeout 60 cat "$feed" >fi &
      run_script 0 "set zelk_discrete_time" "$cmd" "echo AFTER" quit
      wait
      grep -q "$expect" out || { bad "$cmd with a writer: no \"$expect\""; show out err; }
      grep -q AFTER out || bad "$cmd with a writer: the script did not go on"
    done <<'EOF'
zelk_check_syntax -i fi|redundant_sensors.jov|syntactically correct
source fi|feed.cmd|FROM-PIPE
EOF
    ;;
  reader_gone)
    mkfifo pipe.txt
    long=$(head -c 300000 /dev/zero | tr '\0' x)
    printf 'echo -o pipe.txt %s\nquit\n' "$long" >script.cmd
    printf 'echo STILL-HERE\nquit\n' >input
    head -c 10 pipe.txt >/dev/null &
    reader=$!
    timeout 120 "$zelk" -quiet -source script.cmd <input >out 2>err
    status=$?
    wait "$reader"
    [ "$status" -eq 0 ] || { bad "-o to the pipe: exit status $status"; show err; }
    grep -qx "Error: could not write file pipe.txt: Broken pipe" err || { bad "no write error"; show err; }
    grep -q STILL-HERE out || bad "the session did not go on"
    # Standard output a pipe whose reader stops: the session ends as usual,
    # with the failure reported and a failure status.
    printf 'echo %s\necho %s\nquit\n' "$long" "$long" >script.cmd
    { timeout 120 "$zelk" -quiet -source script.cmd </dev/null 2>err; echo $? >status; } | head -c 10 >/dev/null
    [ "$(cat status)" -eq 1 ] || { bad "stdout a closed pipe: exit status $(cat status)"; show err; }
    grep -q "^Error: could not write the standard output" err || { bad "stdout a closed pipe: no message"; show err; }
    ;;
  stdout_full)
    printf 'set zelk_discrete_time\nzelk_check_refinement -i line.jov -a bdd\nquit\n' >script.cmd
    "$zelk" -quiet -source script.cmd </dev/null >/dev/full 2>err
    status=$?
    [ "$status" -eq 1 ] || bad "exit status $status, expected 1"
    grep -qx "Error: could not write the standard output: No space left on device" err || { bad "no message"; show err; }
    ;;
  out_of_memory)
    # An address-space limit and AddressSanitizer's shadow memory do not mix.
    grep -q __asan_init "$zelk" && exit 77
    cp "$dir/cells.jov" .
    # What runs out, the limit in KiB, then the script's lines: SAT BMC in
    # discrete time, IC3, and SMT BMC in hybrid time (the default).
    oom() {
      local what=$1 limit=$2
      shift 2
      printf '%s\n' "$@" quit >script.cmd
      ( ulimit -v "$limit"; exec "$zelk" -quiet -source script.cmd </dev/null >out 2>err )
      local status=$?
      [ "$status" -eq 1 ] || bad "$what: exit status $status, expected 1"
      grep -q "^### Out of memory allocating [0-9]* bytes" err || { bad "$what: no out-of-memory report"; tail -5 err; }
      grep -q "terminate called" err && bad "$what: aborted"
    }
    oom sat_bmc 250000 "set zelk_discrete_time" "zelk_check_refinement -i cells.jov -a bmc -k 400"
    oom ic3 120000 "set zelk_discrete_time" "zelk_check_refinement -i cells.jov -a ic3"
    oom smt_bmc 120000 "zelk_check_refinement -i cells.jov -a bmc -k 200"
    ;;
  *) echo "unknown case $name"; exit 2 ;;
esac
exit $fail
