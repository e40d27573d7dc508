_load_model timed.smv
check_ltlspec_kzeno -t t -l 5
check_ltlspec_kzeno -t t -P idle_again
check_ltlspec_kzeno -t t -n 0
check_ltlspec_kzeno -t t -p "F t > 100"
check_ltlspec_kzeno -t t -p "G F mode = busy" -l 3
set prop_print_method name
check_ltlspec_kzeno -t t -P time_nonneg
quit
