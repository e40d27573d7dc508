set zelk_discrete_time
echo "integer readings: the reading falls below the temperature when the voter fails or both sensors fail"
echo "(cut sets by SMT bounded model checking, paths up to 3 steps)"
zelk_compute_fault_tree -i temperature_sensors.jov -a bmc -k 3 -f xml -o temperature_ft.xml
!cat temperature_ft.xml
!rm -f temperature_ft.xml
quit
