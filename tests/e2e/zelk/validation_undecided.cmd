# An undecided consistency check stores no verdict (the property stays N/A
# and a later check asks again); an undecided entailment stores UNKNOWN.
set zelk_discrete_time
go_zelk -i specs/validation_undecided.jov
zelk_check_validation_prop -T consistency -r k.GUARANTEE -a bmc
zelk_check_validation_prop -T entailment -r k.GUARANTEE -p "always x" -a bmc
zelk_show_property
