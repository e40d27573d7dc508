echo "the rotation read through its relational abstraction: never at the origin is proved; neither bound on x is"
zelk_check_implementation -i rotor.jov -I Rotor.lumo
quit
