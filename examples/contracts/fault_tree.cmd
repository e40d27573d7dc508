set zelk_discrete_time
echo "two redundant sensors and a voter: the alarm is missed when the voter fails or both sensors fail"
zelk_compute_fault_tree -i redundant_sensors.jov -a bdd
echo "the tree is also written next to the specification: as an SMV model, as FT+ tables and as XML"
!cat System.detect-FAILURE_O-model.smv System.detect-FAILURE_O-events.txt
echo ""
echo "the same tree by SAT bounded model checking, as XML in a file of its own"
zelk_compute_fault_tree -a bmc -k 5 -f xml -o redundant_sensors_ft.xml
!cat redundant_sensors_ft.xml
echo ""
echo "the sensors implemented by Sensor.smv, extended with a stuck-at-0 fault mode"
zelk_compute_fault_tree -m sensors.map -x sensor_faults.xml
!rm -f System.detect-FAILURE_O-model.smv System.detect-FAILURE_O-events.txt System.detect-FAILURE_O-gates.txt System.detect-FAILURE_O-ft.xml redundant_sensors_ft.xml
quit
