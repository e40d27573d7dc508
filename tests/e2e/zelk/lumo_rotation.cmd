# Linear flows with complex eigenvalues (a rotation, a damped spring) are
# discretised by relational abstraction: a proof on it holds for the flow
# (the rotor never reaches the origin, a spring at rest stays there), while
# a run found on it decides nothing ('right' is undecided, with a warning;
# by bounded model checking as well).
zelk_check_syntax -i specs/rotor.jov
zelk_check_implementation -c Rotor -I impl/rotor.lumo
zelk_check_implementation -c Rotor -I impl/rotor.lumo -a bmc -k 6
reset
zelk_check_implementation -i specs/spring.jov -c Spring -I impl/spring.lumo
quit
