echo "timed time: two cores of a clock bounded by 3 that must pass 5, and of a start above 1 without a kick"
set zelk_timed
go_zelk -i specs/timed_cores.jov
zelk_check_validation_prop -P c_two -u
echo "an assertion that is a conjunction: each part needs its own premise"
zelk_check_validation_prop -P e_both -u
zelk_check_validation_prop -P p_big -u -f xml_no_text -o -
echo "a consistent property gets its witness as trace 1: the checks behind the cores leave no traces"
zelk_check_validation_prop -P c_ok -u
reset
echo "architecture context in timed time"
set zelk_timed
go_zelk -i specs/cores_arch.jov
zelk_check_validation_prop -P c -c Stage -w -u
quit
