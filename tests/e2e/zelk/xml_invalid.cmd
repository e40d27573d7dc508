_zelk_validate_xml -x specs/invalid.xml -s specs/schema.xsd
