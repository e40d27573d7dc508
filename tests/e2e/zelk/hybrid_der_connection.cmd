echo "derivatives of ports connected to sums, multiples and quotients of a clock"
zelk_check_refinement -i hybrid_der_connection.jov
quit
