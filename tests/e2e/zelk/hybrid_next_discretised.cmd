# Same verdicts as hybrid_next_continuous, row by row.
set zelk_discrete_time
zelk_check_syntax -i hybrid_next_discretised.jov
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
quit
