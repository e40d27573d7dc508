set zelk_discrete_time
zelk_check_validation_prop -i line.jov -T entailment -c Line -r late.GUARANTEE -p "always (req -> in the future ack)"
quit
