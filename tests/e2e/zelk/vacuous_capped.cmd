# A model whose time stops: 'hot' is left undecided and 'low' proved, and the warning says that both hold vacuously, the undecided one too
zelk_check_implementation -i vacuous_capped.jov -I vacuous_capped.lumo -c Room
quit
