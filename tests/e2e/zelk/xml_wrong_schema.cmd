_zelk_validate_xml -x specs/valid.xml -s specs/wrong.xsd
