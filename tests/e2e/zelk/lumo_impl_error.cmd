set zelk_discrete_time
zelk_check_implementation -i ../../../examples/contracts/stages.jov -I lumo_flow.lumo -c Stage -a bdd
quit
