set zelk_discrete_time
echo "consistency: every assumption and guarantee alone has a run; each witness is kept as a trace"
zelk_check_consistency -i lamp.jov
echo "the witness of the guarantee of 'toggle'"
zelk_show_property -g -c Lamp
zelk_show_traces 2
echo "possibility: a run of 'toggle' on which the light comes on"
zelk_check_validation_prop -T possibility -r toggle.GUARANTEE -p "in the future light"
echo "entailment: 'dark' does not entail 'toggle'; the counterexample is a run of 'dark' that breaks 'toggle'"
zelk_check_validation_prop -T entailment -r dark.GUARANTEE -p "always (button -> (next(light) <-> not light))"
echo "the three guarantees together: no run (NOT OK) by BDDs, no answer (UNKNOWN) by bounded model checking"
zelk_check_validation_prop -T consistency -r toggle.GUARANTEE,dark.GUARANTEE,pressed.GUARANTEE
zelk_check_validation_prop -T consistency -r toggle.GUARANTEE,dark.GUARANTEE,pressed.GUARANTEE -a bmc
quit
