set zelk_discrete_time
zelk_check_implementation -i stages.jov -I bad_char.lumo -c Stage -a bdd
