set zelk_discrete_time
zelk_show_traces
zelk_check_refinement -i specs/refine_bad.jov -a bdd -s
zelk_show_traces -t
zelk_show_traces 2
zelk_show_traces -a
zelk_show_traces 7
