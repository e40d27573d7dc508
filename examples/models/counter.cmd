set zelk_discrete_time
echo "the template of the leaf Counter, written to the file the mapping names"
zelk_print_implementation_template -i counter.jov -m counter_template.map
!cat counter_template.smv
!rm -f counter_template.smv
echo ""
echo "the implementation, filled in: 'holds' and 'flag' hold, 'small' fails when n reaches 3"
zelk_check_implementation -I Counter.smv
quit
