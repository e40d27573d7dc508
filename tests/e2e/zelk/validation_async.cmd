set zelk_discrete_time
go_zelk -i specs/async_copy.jov
zelk_check_validation_prop -T possibility -r a.copy.GUARANTEE -p "in the future (req and not a.o)" -a bdd -s
zelk_check_validation_prop -T entailment -r a.copy.GUARANTEE -p "always (req -> a.o)" -a bdd -s
zelk_check_validation_prop -T entailment -r a.copy.GUARANTEE -p "always (req -> a.o)" -a bmc -s
zelk_check_validation_prop -T entailment -r "a.copy.GUARANTEE, b.copy.GUARANTEE" -p "in the future a.o -> in the future (a.o or not a.o)" -a bdd -s
