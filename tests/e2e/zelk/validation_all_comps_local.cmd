# A refinement-level assertion over a subcomponent's own ports needs no
# whole architecture: the consistency of every component is checked in
# component context, without the -w warning.
set zelk_discrete_time
zelk_check_validation_prop -i specs/ref_assertion.jov -T consistency -c ALL -r ALL -s
