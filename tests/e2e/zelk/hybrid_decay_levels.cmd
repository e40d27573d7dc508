echo "flows never reset cross levels at irrational times: 'half' fails at s = ln 2 (t = 1/2), 'quarter' at ln 4 (t = 1/4), 'below_one' at ln 2 (h = 1), 'small' at ln 2 (g = 2, but the run found there moves on around its loop and rests on the relational abstraction of the flow: no verdict, bounded OK), 'pulse_above' at ln 2 (v = 1/2, then reset); the counterexamples replay the flows with the step lengths at which they reach their values; 'at_most_one', 'below_two' and 'pulse_range' hold"
zelk_check_refinement -i specs/decay_levels.jov
quit
