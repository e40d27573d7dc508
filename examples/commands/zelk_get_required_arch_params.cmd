set zelk_discrete_time
zelk_get_required_arch_params -i ../language/bank.jov -o bank_required.txt
!cat bank_required.txt
!rm -f bank_required.txt
quit
