set zelk_discrete_time
zelk_instantiate_automatically_arch -i ../language/bank.jov -b 2
!ls instantiated_*
!rm -f instantiated_*
quit
