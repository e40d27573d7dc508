echo "eventualities near over a clock-like port (proved by counting the time that may pass before them)"
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_near
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P down_near
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_with_u_near
echo "eventualities far away: counting up to them passes the limit of k, and the answer is unknown"
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_far
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P down_far
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_with_u
echo "eventualities that fail: a Boolean never true, a rate that may be negative or 0, a cap below the limit"
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_and_u
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P sw_up
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P stop_up
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P cap_up
quit
