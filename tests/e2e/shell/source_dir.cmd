source .
echo not reached
