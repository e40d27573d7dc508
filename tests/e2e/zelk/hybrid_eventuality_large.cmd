echo "eventualities far away over a clock-like port (proved without counting up to the limit)"
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_far
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P down_far
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_with_u
echo "eventualities that fail: a Boolean never true, a rate that may be negative or 0, a cap below the limit"
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_and_u
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P sw_up
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P stop_up
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P cap_up
quit
