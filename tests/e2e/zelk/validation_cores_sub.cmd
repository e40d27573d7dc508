set zelk_discrete_time
go_zelk -i specs/cores.jov
zelk_check_validation_prop -P two_cores -u
zelk_check_validation_prop -P inner -u
zelk_check_validation_prop -P needs -u
zelk_check_validation_prop -P cannot -u -f xml_no_text -o -
zelk_check_validation_prop -T consistency -r "link.GUARANTEE, late.GUARANTEE" -u
