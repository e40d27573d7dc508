set on_failure_script_quits
source fail3.script
echo not reached
