echo "hybrid time: the cores of rate questions keep their derivatives; of 'falling' only its first part is needed"
zelk_check_validation_prop -i specs/heater_rate.jov -T possibility -c Room -r "idle.GUARANTEE, rising.GUARANTEE, falling.GUARANTEE" -p "in the future (not on)" -u
echo "the heater's rate gives both parts of the assertion: one core with all of it"
zelk_check_validation_prop -T entailment -c Heater -r "rate.GUARANTEE" -p "always (not on -> der(t) < 0) and always (on -> der(t) > 0)" -u
quit
