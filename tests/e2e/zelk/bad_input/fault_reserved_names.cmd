# Fault models, fault modes and the names an effects model reads and
# writes that are keywords of the model language: the generated model text
# does not read back, and the command is aborted.
set zelk_discrete_time
zelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x reserved_names.xml
