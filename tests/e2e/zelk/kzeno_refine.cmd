set zelk_discrete_time
go_zelk -i specs/kzeno.jov
echo "k-zeno: only paths along which time diverges count"
zelk_check_refinement -a kzeno -t t -C late_b
zelk_check_refinement -a kzeno -t t -C never_b
reset
set zelk_discrete_time
go_zelk -i specs/kzeno.jov
echo "SMT bounded model checking: Zeno paths count too"
zelk_check_refinement -a bmc -k 6 -C late_b
quit
