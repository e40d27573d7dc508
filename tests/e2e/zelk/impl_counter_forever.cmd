echo "the default engine proves 'nonneg' and ends on 'small' at its k-liveness bound"
zelk_check_implementation -i impl_counter_forever.jov -c Counter -I impl_counter_forever.lumo
echo "the same with IC3 and a smaller bound"
zelk_check_implementation -c Counter -I impl_counter_forever.lumo -C small -a ic3 -k 5 -l 3
echo "bounded model checking reaches 11"
zelk_check_implementation -c Counter -I impl_counter_forever.lumo -C small -a bmc -k 11
quit
