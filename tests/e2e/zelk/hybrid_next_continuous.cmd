# next() of a continuous port in hybrid time: the verdict of each row
# follows from the comments in hybrid_next_continuous.jov.
zelk_check_syntax -i hybrid_next_continuous.jov
echo "r01_next_eq"
zelk_check_validation_prop -T consistency -r r01_next_eq.GUARANTEE
echo "r02_next_ge"
zelk_check_validation_prop -T consistency -r r02_next_ge.GUARANTEE
echo "r03_next_ge_rate"
zelk_check_validation_prop -T consistency -r r03_next_ge_rate.GUARANTEE
echo "r04_next_gt"
zelk_check_validation_prop -T consistency -r r04_next_gt.GUARANTEE
echo "r05_next_ne"
zelk_check_validation_prop -T consistency -r r05_next_ne.GUARANTEE
echo "r06_constant"
zelk_check_validation_prop -T consistency -r r06_constant.GUARANTEE
echo "r07_constant_no_jump"
zelk_check_validation_prop -T consistency -r r07_constant_no_jump.GUARANTEE
echo "r08_ramp"
zelk_check_validation_prop -T consistency -r r08_ramp.GUARANTEE
echo "r09_ramp_no_drop"
zelk_check_validation_prop -T consistency -r r09_ramp_no_drop.GUARANTEE
echo "r10_next_or_rate"
zelk_check_validation_prop -T consistency -r r10_next_or_rate.GUARANTEE
echo "r11_not_next_eq"
zelk_check_validation_prop -T consistency -r r11_not_next_eq.GUARANTEE
echo "r12_jump_once"
zelk_check_validation_prop -T consistency -r r12_jump_once.GUARANTEE
echo "r13_constant_reaches"
zelk_check_validation_prop -T consistency -r r13_constant_reaches.GUARANTEE
echo "r14_constant_no_jump_reaches"
zelk_check_validation_prop -T consistency -r r14_constant_no_jump_reaches.GUARANTEE
echo "a constant signal does not entail next(t) = t, a constant one without jumps entails no big jump and allows a discrete step"
zelk_check_validation_prop -T entailment -r r06_constant.GUARANTEE -p "always (next(t) = t)"
zelk_check_validation_prop -T entailment -r r07_constant_no_jump.GUARANTEE -p "never (next(t) > t + 1)"
zelk_check_validation_prop -T possibility -r r07_constant_no_jump.GUARANTEE -p "in the future (next(t) = t)"
echo "bounded search: witnesses are found, inconsistency is not proved"
set bmc_length 5
zelk_check_validation_prop -a bmc -T consistency -r r01_next_eq.GUARANTEE
zelk_check_validation_prop -a bmc -T consistency -r r10_next_or_rate.GUARANTEE
zelk_check_refinement
quit
