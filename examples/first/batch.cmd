set on_failure_script_quits 1
zelk_check_refinement -i relay.jov -C soon -a bmc -k 4 -s
echo "a NOT OK verdict: the script goes on"
zelk_check_syntax -i missing.jov
echo "not reached: the script failed, and zelk quits with status 255"
quit
