# A model whose time stops: both contracts are proved, and the warning says that they hold vacuously
zelk_check_implementation -i vacuous_capped.jov -I vacuous_capped.lumo -c Room
quit
