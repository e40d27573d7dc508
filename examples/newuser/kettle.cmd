echo "the kettle's contracts are consistent"
zelk_check_consistency -i kettle.jov
echo "its implementation in the hybrid model language"
zelk_check_implementation -I Kettle.lumo
quit
