zelk_check_refinement -i specs/div_zero_dividend.jov
zelk_check_refinement -a bmc -k 3
reset
zelk_check_refinement -i specs/div_zero_dividend_port.jov
reset
set zelk_discrete_time
zelk_check_refinement -i specs/div_zero_dividend.jov
zelk_check_refinement -a bmc -k 3
reset
set zelk_discrete_time
zelk_check_refinement -i specs/div_zero_dividend_port.jov
quit
