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
reset
echo "an assertion under negation: a part removed by either guard of its pair is one core, shown once"
set zelk_timed
zelk_check_validation_prop -i specs/timed_cores_pairs.jov -T entailment -c C -r "k1.GUARANTEE, k1.ASSUMPTION" -p "((y = 0) and (always ((x >= 0) or (y = x))))" -u
quit
