set zelk_discrete_time
zelk_check_refinement -i specs/wrong_direction.jov -a bdd
