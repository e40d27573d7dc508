set zelk_discrete_time
zelk_check_consistency -i specs/div_ghost_atom.jov -j
reset
zelk_check_consistency -i specs/div_ghost_atom.jov -j
reset
zelk_check_consistency -i specs/div_ghost_atom.jov
quit
