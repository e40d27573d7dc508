set zelk_discrete_time
echo "a fault-extension file cut off after the start tag of its root: stopped before the analysis"
zelk_compute_fault_tree -i ../../../examples/contracts/redundant_sensors.jov -m ../../../examples/contracts/sensors.map -x trunc.xml
quit
