set zelk_discrete_time
zelk_check_receptiveness -i specs/recept_int.jov -I recept/Half.smv -c Half
zelk_show_traces
reset
set zelk_discrete_time
zelk_check_receptiveness -i specs/recept.jov -I recept/Unbound.smv -c Buf
quit
