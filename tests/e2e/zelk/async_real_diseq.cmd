zelk_check_consistency -i specs/async_real_diseq.jov -j
quit
