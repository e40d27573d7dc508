# Leaf implementations checked against their contracts with both engines.
# Latch.smv sets o to the previous i, so "follow" and "quiet" hold (BMC can
# only say so up to its bound). latch_bad.smv ignores i in the first step:
# the counterexample sets i only there and never again, so o stays FALSE
# and "always (i -> in the future o)" fails on it. latch_old.smv is Latch.smv
# in the old layout, with the ports declared in main.
set zelk_discrete_time
zelk_check_implementation -i specs/impl.jov -I impl/Latch.smv -a bdd
zelk_check_implementation -I impl/Latch.smv -a bmc -k 5
zelk_check_implementation -I impl/latch_bad.smv -c Latch -a bdd
zelk_check_implementation -I impl/latch_bad.smv -c Latch -a bmc -k 4
zelk_check_implementation -I impl/latch_bad.smv -c Latch -C quiet
zelk_show_traces -t
zelk_show_traces
zelk_check_implementation -I impl/latch_bad.smv -c Latch -a bmc -k 3 -f xml_no_text -o -
set zelk_old_smv_format
zelk_check_implementation -I impl/latch_old.smv -c Latch -a bmc -k 3
unset zelk_old_smv_format
unset counter_examples
zelk_check_implementation -I impl/latch_bad.smv -c Latch -C follow
quit
