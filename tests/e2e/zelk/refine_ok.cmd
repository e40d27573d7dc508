set zelk_discrete_time
zelk_check_refinement -i specs/refine_ok.jov -a bdd
zelk_check_refinement
zelk_check_refinement -c Stage -O
zelk_check_refinement -C resp -s
zelk_check_refinement -f xml_no_text -o -
