set zelk_discrete_time
zelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x bad_mode_names.xml
