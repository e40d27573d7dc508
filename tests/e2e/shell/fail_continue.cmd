source fail3.script
echo not reached
