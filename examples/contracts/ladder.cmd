set zelk_discrete_time
echo "one check for all lines: every level is kept; 'top' needs level 2, which a line of one stage does not pass on"
zelk_check_param_refinement -i ladder.jov -a bdd
reset
set zelk_discrete_time
echo "the line of one stage, instantiated and checked as a plain specification"
zelk_instantiate_parametric_arch -i ladder.jov -p "n = 1" -o ladder_1.jov
!rm -f ladder_1.jov
zelk_check_refinement -a bdd -s
quit
