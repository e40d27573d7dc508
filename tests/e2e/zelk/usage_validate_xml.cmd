_zelk_validate_xml -h
