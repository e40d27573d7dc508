set zelk_discrete_time
echo "real readings: the median falls below the pressure when the voter fails or two of the three sensors fail"
echo "(cut sets by SMT bounded model checking, paths up to 3 steps)"
zelk_compute_fault_tree -i pressure_sensors.jov -a bmc -k 3 -f xml -o pressure_ft.xml
!cat pressure_ft.xml
!rm -f pressure_ft.xml
quit
