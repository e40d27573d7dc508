set zelk_discrete_time
_zelk_split_contracts -i ../contracts/stages.jov
!cat tmp.jov
!rm -f tmp.jov
quit
