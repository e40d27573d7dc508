echo "a rotation has no exact discretisation: the implementation is refused"
zelk_check_implementation -i rotor.jov -I Rotor.lumo
quit
