set zelk_discrete_time
zelk_check_refinement -i specs/refine_bad.jov -a bdd -s
