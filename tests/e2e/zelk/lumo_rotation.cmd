# Linear flows with complex eigenvalues (a rotation) have no polynomial
# solution and are no linear hybrid automaton: the hybrid-to-discrete step
# cannot discretise them exactly and the implementation is refused.
zelk_check_syntax -i specs/rotor.jov
zelk_check_implementation -c Rotor -I impl/rotor.lumo
quit
