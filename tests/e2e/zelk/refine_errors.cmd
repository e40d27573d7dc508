set zelk_discrete_time
set on_failure_script_quits 0
zelk_check_refinement -i specs/no_such_file.jov
zelk_check_refinement -i specs/refine_ok.jov -c Nobody
zelk_check_refinement -C nothing
zelk_check_refinement -c Stage -C pass
zelk_check_refinement -f xml
zelk_check_refinement -j
zelk_check_refinement -a bmc
zelk_check_refinement -a ic3
zelk_print_proof_obligations -h
