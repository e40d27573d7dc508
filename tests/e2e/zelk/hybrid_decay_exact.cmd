echo "a decay reset to 1 at will: 'cold' fails at the start (t = 1), on a run that decays for ever after (t = e^-s after s time units, shown rounded); 'positive' holds"
zelk_check_refinement -i specs/decay_reset.jov
reset
echo "the decay with resets is consistent: its witnesses are runs of the exact flow"
zelk_check_consistency -i specs/decay_reset.jov
zelk_check_consistency -j
reset
echo "with a clock, 'warm' holds until time 1 (e^-1 > 0.3): the abstraction's runs reach 0.3 sooner, their replay on the exact flow refutes them: no verdict, with a warning"
zelk_check_refinement -i specs/decay_clock.jov
quit
