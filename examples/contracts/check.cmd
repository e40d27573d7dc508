set zelk_discrete_time
echo "checking the specification"
zelk_check_syntax -i pipeline.jov
echo "its statistics"
_zelk_print_info
quit
