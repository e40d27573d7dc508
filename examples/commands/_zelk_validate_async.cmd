set zelk_discrete_time
_zelk_validate_async -i ../contracts/async.jov
quit
