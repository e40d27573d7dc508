# The document type of fault-extension files is compiled into the safety
# layer, so that files are checked even when no library folder holds fe.dtd.
set(_fe_dtd ${CMAKE_SOURCE_DIR}/rilm/share/fe.dtd)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_fe_dtd})
file(READ ${_fe_dtd} _fe_dtd_text)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/rilm/fe_dtd.inc
     CONTENT "// Generated from rilm/share/fe.dtd.\nR\"FEDTD(@_fe_dtd_text@)FEDTD\"\n" @ONLY)
