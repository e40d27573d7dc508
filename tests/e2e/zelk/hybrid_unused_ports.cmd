echo "consistency in hybrid time of a contract that reads one of 200 boolean input ports (the others keep their values while time elapses, each frame condition once)"
zelk_check_consistency -i specs/unused_ports200.jov
quit
