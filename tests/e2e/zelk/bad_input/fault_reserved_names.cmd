# Fault models, fault modes and the names an effects model reads and
# writes that are keywords of the model language are refused with the
# file's issues.
set zelk_discrete_time
zelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x reserved_names.xml
