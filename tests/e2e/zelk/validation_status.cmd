# zelk_check_validation_prop fails with status 1 after its own errors, so a
# script sees it: the script stops at the first failing command.
set zelk_discrete_time
zelk_check_validation_prop -i specs/validation.jov -T nonsense -r ALL
echo "not reached: the script stops at the failing command"
quit
