set zelk_discrete_time
echo "a fault-extension file cut off after the start tag of its root: stopped at the first leaf that reads it"
zelk_compute_fault_tree -i ../../../examples/contracts/redundant_sensors.jov -m sensors.map -x trunc.xml
quit
