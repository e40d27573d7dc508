zelk_check_consistency -i consistency_rising_port.jov
zelk_check_consistency -j
quit
