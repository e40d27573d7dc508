# A model whose time stops: "low" is proved, "hot" holds up to the bound, and the warning says that they hold vacuously
zelk_check_implementation -i vacuous_capped.jov -I vacuous_capped.lumo -c Room
quit
