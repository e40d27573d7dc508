set zelk_discrete_time
zelk_check_receptiveness -i specs/recept.jov -I recept/Buf.smv
zelk_show_traces
zelk_check_receptiveness -I recept/Buf.smv -C spaced
zelk_check_receptiveness -I recept/Copy.smv -c Buf
zelk_check_consistency
