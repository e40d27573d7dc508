echo "hybrid-time IC3 refinement whose interpolants split an equality between integer products over a rational shared term"
zelk_check_refinement -i specs/ic3_mixed_split.jov -a ic3
quit
