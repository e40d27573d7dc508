_load_model timed.smv
_status check_ltlspec_kzeno -h
_status check_ltlspec_kzeno -p "G t >= 0"
_status check_ltlspec_kzeno -t t -p "G t >= 0" -n 0
_status check_ltlspec_kzeno -t t -n 0 -P idle_again
_status check_ltlspec_kzeno -t t -P no_such_property
_status check_ltlspec_kzeno -t t -n 9
_status check_ltlspec_kzeno -t t -n x
_status check_ltlspec_kzeno -t t -n 3
_status check_ltlspec_kzeno -t t -l abc
_status check_ltlspec_kzeno -t t -v 1x
_status check_ltlspec_kzeno -t t -s "mode = idle"
_status check_ltlspec_kzeno -t t -x
_status check_ltlspec_kzeno -t t extra
_status check_ltlspec_kzeno -t "t +" -n 0
_status check_ltlspec_kzeno -t "t +" -n 99
_status check_ltlspec_kzeno -t no_such_var -n 0
_status check_ltlspec_kzeno -t delta -n 0
_status check_ltlspec_kzeno -t mode -P never_busy
_status check_ltlspec_kzeno -t t -p "G (t >= "
_status check_ltlspec_kzeno -t t -p "G (no_such_var > 0)"
echo the shell goes on
check_ltlspec_kzeno -t t -n 0
quit
