# All declared validation properties of a component, in the order of their
# identifiers, the same in every run.
set zelk_discrete_time
zelk_check_validation_prop -i specs/cores.jov -a bdd -s
quit
