# The region computation of a tightening starts the flattening packages
# again; the walkers of the transcendental functions go into the new ones,
# so a second tightening and the checks after it still read pow.
set zelk_discrete_time
go_zelk -i specs/pow_refine.jov
zelk_tighten_contract_refinement -C pos
zelk_tighten_contract_refinement -C pos
zelk_check_refinement -C pos -a bmc -k 2
quit
