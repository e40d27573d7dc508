# Time limits of the script tests (sourced by them).
#
# within SECONDS COMMAND...: runs COMMAND, stopped after SECONDS of CPU time
# (times ZELK_TEST_TIME_FACTOR, which the build sets for every test: the
# sanitizer build runs the code several times slower). CPU time, not wall
# time, so that a loaded machine does not stop a run that is making
# progress; a wall-clock backstop of ten times as much stops a run that
# sleeps. Exit status 124 when the run was stopped (as timeout(1) gives),
# else the command's.
within() {
  local s=$(($1 * ${ZELK_TEST_TIME_FACTOR:-1})) status=0
  shift
  timeout $((10 * s)) prlimit --cpu="$s:$((s + 5))" "$@" || status=$?
  case $status in 152 | 137) status=124 ;; esac  # SIGXCPU, SIGKILL
  return $status
}
