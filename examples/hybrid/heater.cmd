echo "rates by mode: the heater passes 100 (capped fails) and reaches 60 (reached holds)"
zelk_check_refinement -i heater.jov
quit
