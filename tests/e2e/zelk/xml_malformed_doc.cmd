_zelk_validate_xml -x specs/malformed.xml -s specs/schema.xsd
