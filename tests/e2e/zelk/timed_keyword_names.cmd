zelk_check_consistency -i specs/timed_keyword_names.jov
reset
set zelk_timed
zelk_check_consistency -i specs/timed_keyword_names.jov
echo the shell goes on
quit
