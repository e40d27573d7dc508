zelk_check_refinement -i specs/xml_traces.jov -f xml_no_text -o -
zelk_check_validation_prop -f xml_no_text -o - -T possibility -c A -r g.GUARANTEE -p "always (y > 2)"
zelk_show_traces -a
