set zelk_discrete_time
# Cross-level: every obligation over the whole architecture, the one of Mid
# once per instance (a), named after the instance path.
zelk_check_refinement -i specs/levels_ok.jov -a bdd -w
zelk_show_property -c Mid
reset
set zelk_discrete_time
# The leaf contracts as subcontracts of the system's contract.
zelk_check_refinement -i specs/levels_ok.jov -a bmc -k 6 -w -j
reset
set zelk_discrete_time
zelk_check_refinement -i specs/levels_ok.jov -c Mid -C pass -w -j
zelk_check_refinement -c Mid -O -w -s
