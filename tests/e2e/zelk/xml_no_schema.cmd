_zelk_validate_xml -x specs/valid.xml
