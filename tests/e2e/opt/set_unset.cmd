set myvar
echo $myvar
unset myvar
unset myvar
set forward_search
unset forward_search verbose_level
echo $forward_search $verbose_level
set sat_solver zSat
echo $sat_solver
set output_word_format 16
echo $output_word_format
set verbose_level
set dynamic_reorder yes
