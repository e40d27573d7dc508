set zelk_discrete_time
echo "one check for all lines: 'fast' holds with one stage only; 'low' also with width 1, where no level is above 1"
zelk_check_param_refinement -i delays.jov -a bdd
reset
set zelk_discrete_time
echo "the line of two stages of width 2, instantiated and checked as a plain specification"
zelk_instantiate_parametric_arch -i delays.jov -p "n = 2, w = 2" -o delays_2_2.jov
!rm -f delays_2_2.jov
zelk_check_refinement -a bdd -s
quit
