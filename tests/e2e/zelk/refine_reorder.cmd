set zelk_discrete_time
set dynamic_reorder
zelk_check_refinement -i specs/chain_reorder.jov -a bdd
reset
set zelk_discrete_time
set dynamic_reorder
set reorder_method window2
zelk_check_refinement -i specs/chain_reorder.jov -a bdd
