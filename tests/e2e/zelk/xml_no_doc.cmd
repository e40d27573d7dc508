_zelk_validate_xml -s specs/schema.xsd
