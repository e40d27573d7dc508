set zelk_discrete_time
zelk_instantiate_parametric_arch -i ../language/bank.jov -p "n = 2, spare = FALSE" -o bank_2.jov
!cat bank_2.jov
!rm -f bank_2.jov
quit
