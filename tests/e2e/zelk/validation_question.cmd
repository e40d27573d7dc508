set zelk_discrete_time
go_zelk -i specs/deep_valid.jov
zelk_check_validation_prop -a bmc -P e_late
echo "## a shorter bound: checked again"
set bmc_length 1
zelk_check_validation_prop -a bmc -P e_late
zelk_check_validation_prop -a bdd -P e_late
echo "## the same question: the stored verdict (trace 2)"
zelk_check_validation_prop -a bdd -P e_late
zelk_check_validation_prop -a bdd
echo "## the whole architecture: checked again"
zelk_check_validation_prop -a bdd -w
