set zelk_discrete_time
echo "consistency with integer and real ports, by SMT IC3: 'impossible' has no model"
set bmc_length 3
zelk_check_consistency -i specs/tank.jov
reset
set zelk_discrete_time
echo "refinement: a lasso of the overflowing tank (seven steps of inflow, then a drain) needs bound 8"
zelk_check_refinement -i specs/tank.jov -a bmc -k 7
reset
set zelk_discrete_time
zelk_check_refinement -i specs/tank.jov -a bmc -k 8
quit
