# Declared properties of the system component of a hybrid network, checked
# in the whole architecture, where the system has no instance context: each
# is checked as a property of the system of its own name, and a second run
# finds the verdicts stored.
zelk_check_validation_prop -i specs/network_validation.jov -w -s
zelk_check_validation_prop -w -s
quit
