set zelk_discrete_time
_zelk_generate_tighten_script -i line.jov
!cat test_line.jov_top_down_late_at_Line.cmd
!rm -f test_line.jov_*_at_Line.cmd
quit
