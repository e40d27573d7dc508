echo "bounds by the square of a clock: 'passes', 'nonneg', 'late' and 'square_late' hold, 'capped' and 'early' fail"
zelk_check_refinement -i specs/square_clock.jov
quit
