set zelk_discrete_time
echo "'sticky' holds up to the bound; 'heads' fails: the first face is chosen freely"
zelk_check_implementation -i impl_bmc_choice.jov -c Coin -I impl_bmc_choice.smv -a bmc -k 4
echo "the same with BDDs"
zelk_check_implementation -c Coin -I impl_bmc_choice.smv -a bdd
quit
