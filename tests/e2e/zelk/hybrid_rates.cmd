echo "rates in hybrid time: 'rising' and 'falling' hold, 'fast' and 'idle' fail"
zelk_check_refinement -i specs/heater_rate.jov
reset
echo "the same by SMT bounded model checking"
zelk_check_refinement -i specs/heater_rate.jov -a bmc -k 6
reset
echo "possibility: under 'rising' the temperature never falls while heating, it may while not"
zelk_check_validation_prop -i specs/heater_rate.jov -s -T possibility -c Room -r "rising.GUARANTEE" -p "in the future (on and der(temp) < 0)"
zelk_check_validation_prop -s -T possibility -c Room -r "rising.GUARANTEE" -p "in the future (not on and der(temp) < 0)"
reset
echo "entailment: 'falling' follows from the heater's rate, 'fast' does not"
zelk_check_validation_prop -i specs/heater_rate.jov -s -T entailment -c Heater -r "rate.GUARANTEE" -p "always (not on -> der(t) < 0)"
zelk_check_validation_prop -s -T entailment -c Heater -r "rate.GUARANTEE" -p "always (on -> der(t) >= 2)"
quit
