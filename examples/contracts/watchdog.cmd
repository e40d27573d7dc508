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
reset
set zelk_timed
echo "the watchdog with the event clock time_since(kick) in place of the clock port: 'early' fails again"
zelk_check_refinement -i watchdog_events.jov
reset
set zelk_timed
echo "validation of 'timer': an alarm with the clock above 6 is possible, silence is not; it entails the alarm above 7 but not above 1"
zelk_check_validation_prop -i watchdog.jov -T possibility -c Watchdog -r timer.GUARANTEE -p "in the future (c > 6 and alarm)"
zelk_check_validation_prop -T possibility -c Watchdog -r timer.GUARANTEE -p "in the future (c > 6 and not alarm)"
zelk_check_validation_prop -T entailment -c Watchdog -r timer.GUARANTEE -p "always (c > 7 -> alarm)"
zelk_check_validation_prop -T entailment -c Watchdog -r timer.GUARANTEE -p "always (c > 1 -> alarm)"
reset
set zelk_timed
echo "a timed implementation of the leaf Watchdog (a clock reset by kicks, the alarm up before 5): it implements 'timer'"
zelk_check_implementation -i watchdog.jov -c Watchdog -I Watchdog.smv
echo "an implementation that may still be silent when the clock is exactly 5: NOT OK, with its timed trace"
zelk_check_implementation -c Watchdog -I watchdog_late.smv
quit
