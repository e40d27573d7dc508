set zelk_discrete_time
echo "the parameters that need a value"
zelk_get_required_arch_params -i bank.jov -o bank_params.txt
!cat bank_params.txt
echo "every refinement, for every configuration the assumptions allow"
zelk_check_param_refinement -i bank.jov -a bdd
reset
set zelk_discrete_time
echo "one configuration, written as a plain specification and checked"
zelk_instantiate_parametric_arch -i bank.jov -p "n = 3, spare = TRUE" -o bank_3.jov
zelk_check_refinement -a bdd -s
reset
set zelk_discrete_time
echo "every configuration, one plain specification each"
zelk_instantiate_automatically_arch -i bank.jov
!ls instantiated_*
!rm -f bank_params.txt bank_3.jov instantiated_*
quit
