echo "the plant's refinement, then each leaf's hybrid implementation"
zelk_check_composite_impl -i plant.jov -m plant.map
echo "the whole plant as one network of the hybrid language: each leaf's processes under its instance name"
zelk_print_system_implementation -m plant.map -L
echo "the plant's contracts checked on that network (written to plant_system.lumo)"
zelk_check_composite_impl -m plant.map -R -M -s plant_system.lumo
echo "with a gauge that warns late, 'warned' fails between the levels 5 and 6"
zelk_check_composite_impl -m plant_late.map -R -M -s plant_system_late.lumo
quit
