# The consistency of every component: a component with neither contracts
# nor assertions is passed over with a warning, and an inconsistent one
# keeps the success line out.
set zelk_discrete_time
zelk_check_validation_prop -i specs/comps_mixed.jov -T consistency -c ALL -r ALL -a bdd -s
