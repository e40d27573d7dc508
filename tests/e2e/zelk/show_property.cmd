set zelk_discrete_time
zelk_show_property
zelk_check_refinement -i specs/refine_bad.jov -a bdd -s
zelk_show_property -s
zelk_show_property -r
zelk_show_property -f
zelk_show_property -a -c Stage
zelk_show_property -g -t
zelk_show_property -P System.resp_imp -v
zelk_check_refinement -a bmc -k 4 -C resp
zelk_show_property -c System
zelk_show_property -c Nobody
zelk_show_property -n 99
