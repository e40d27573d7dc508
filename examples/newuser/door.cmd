set zelk_discrete_time
echo "first attempt: 'safe' fails, the door may be open when the car starts"
zelk_check_refinement -i door_first.jov
reset
set zelk_discrete_time
echo "the door shut at the start, and the controller a step ahead of the car"
zelk_check_syntax -i door.jov
zelk_check_consistency
zelk_check_refinement
echo "the motor implemented in the SMV language (the component is named after the file)"
zelk_check_implementation -I Motor.smv
quit
