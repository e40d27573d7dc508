set zelk_timed
echo "a watchdog in timed time (clocks, time elapsing between discrete steps); only runs on which time diverges count"
zelk_check_consistency -i watchdog.jov
reset
set zelk_timed
echo "a watchdog that must stay silent after its deadline: no timed run satisfies its contract"
zelk_check_consistency -i watchdog_mute.jov
reset
set zelk_timed
echo "refinement: 'deadline' holds; 'early' fails, the clock may reach 3 without an alarm"
zelk_check_refinement -i watchdog.jov
reset
set zelk_timed
echo "the same by bounded model checking: 'deadline' holds up to the bound only"
zelk_check_refinement -i watchdog.jov -a bmc -k 8
quit
