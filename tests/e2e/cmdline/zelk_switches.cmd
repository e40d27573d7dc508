echo $zelk_async_fairness $zelk_useless $zelk_timed $zelk_ignore_warnings $zelk_discrete_time
quit
