# An array of sub-components of size 0 leaves its type outside the tree;
# the type's iterated formula is typed as written (instantiating ended with
# "undefined identifier 'k'").
set zelk_discrete_time
zelk_instantiate_parametric_arch -i specs/param_empty_array.jov -p "n = 0" -o inst_empty.jov
reset
set zelk_discrete_time
zelk_check_syntax -i inst_empty.jov
!rm -f inst_empty.jov
quit
