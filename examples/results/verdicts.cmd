set zelk_discrete_time
echo "the whole tree by BDDs: 'late' holds (OK), 'soon' fails (NOT OK, and its counterexample is trace 1)"
zelk_check_refinement -i ../first/relay.jov
echo "'late' by SAT bounded model checking up to 4 steps: no counterexample that short, nothing proved (BOUND OK)"
zelk_check_refinement -C late -a bmc -k 4
echo "'late' again with the engine and bound of the whole check: its checks hold, the summary is that of the kept result"
zelk_check_refinement -C late
echo "with -s: the kept result answers the question, so it is printed again in full"
zelk_check_refinement -s
echo "the kept result again, as an XML document"
zelk_check_refinement -f xml_no_text
echo "with -o but without -f xml: the text comes here, and late.txt is left empty"
zelk_check_refinement -C late -o late.txt
!wc -c late.txt
!rm -f late.txt
quit
