set zelk_discrete_time
# One contract and the refined subcontracts it depends on: those of one
# component type after each other, the types in the order the REFINEDBY
# clause first names one of their instances.
zelk_check_refinement -i specs/refine_grouped.jov -a bdd -C resp
