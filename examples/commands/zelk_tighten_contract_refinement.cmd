set zelk_discrete_time
zelk_tighten_contract_refinement -i line.jov -C late
quit
