echo "the flow alone: 'warm' fails on a jump at a discrete step"
zelk_check_implementation -i room.jov -I room_jumps.lumo -c Room
echo "no jumps: 'warm' holds; 'cool' fails only on runs that rise for ever, which have no loop: no verdict"
zelk_check_implementation -I room_steady.lumo -c Room
echo "jumps on the event vent only: 'warm' holds, 'cool' fails"
zelk_check_implementation -I Room.lumo
echo "a thermostat whose vent comes at once (URGENT): both hold"
zelk_check_implementation -I room_capped.lumo -c Room
echo "the same without URGENT: time passes before the vent, 'cool' fails"
zelk_check_implementation -I room_lazy.lumo -c Room
echo "TRANS in main: time cannot pass, both hold vacuously, and the check warns"
zelk_check_implementation -I room_frozen.lumo -c Room
quit
