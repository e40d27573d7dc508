set zelk_discrete_time
go_zelk -i specs/deep_valid.jov
zelk_check_validation_prop -a bmc -P e_late
echo "## a shorter bound, another engine: the stored verdict (trace 1)"
set bmc_length 1
zelk_check_validation_prop -a bmc -P e_late
zelk_check_validation_prop -a bdd -P e_late
zelk_check_validation_prop -a bdd
echo "## the whole architecture: checked again"
zelk_check_validation_prop -a bdd -w
reset
echo "## not entailed by the component alone, entailed in the architecture"
set zelk_discrete_time
go_zelk -i specs/arch_entail.jov
zelk_check_validation_prop -a bdd -c Sub -P e
zelk_check_validation_prop -a bdd -c Sub -P e -w
zelk_check_validation_prop -a bdd -c Sub -P e
