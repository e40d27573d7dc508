# An attribute name too long for the message buffer of the file's check
# ends the program with status 5.
set zelk_discrete_time
zelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x long_attr_name.xml
