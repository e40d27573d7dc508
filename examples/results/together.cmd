set zelk_discrete_time
echo "one formula per refined contract: day, then night (with the sub-contracts of day as well)"
zelk_check_consistency -i supply.jov -j
quit
