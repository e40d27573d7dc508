set zelk_discrete_time
go_zelk -i specs/validation.jov
zelk_check_validation_prop -T consistency -r "resp.ASSUMPTION, quiet.GUARANTEE"
zelk_check_validation_prop -T possibility -r resp.GUARANTEE -p "always (req and not ack)"
zelk_check_validation_prop -T entailment -r "resp.GUARANTEE, a.pass.GUARANTEE" -p "always (req -> a.o)" -s
zelk_check_validation_prop -T possibility -r resp.GUARANTEE -p "in the future ack" -s -a bmc
zelk_check_validation_prop -T consistency -c ALL -r ALL
zelk_check_validation_prop -T consistency -c Stage -r ALL -a bmc
zelk_check_validation_prop -P c_bad -T possibility -f xml_no_text -o -
zelk_check_validation_prop -T entailment -r resp.GUARANTEE -p "always ack" -f xml_no_text -o -
reset
set zelk_discrete_time
zelk_check_validation_prop -i specs/refine_ok.jov -T consistency -c ALL -r ALL -s
