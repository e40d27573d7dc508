set zelk_discrete_time
go_zelk -i specs/validation.jov
zelk_check_validation_prop -P c_bad -u
zelk_check_validation_prop -P e_ok -u
zelk_check_validation_prop -P p_bad -u -f xml_no_text -o -
zelk_check_validation_prop -T consistency -r "quiet.GUARANTEE, resp.ASSUMPTION, quiet.ASSUMPTION, resp.GUARANTEE" -u
zelk_check_validation_prop -T consistency -r "quiet.GUARANTEE, resp.ASSUMPTION, resp.GUARANTEE" -u -s
zelk_check_validation_prop -P c_ok -u
