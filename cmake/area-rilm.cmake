# The document type of fault-extension files lives in the tool's library
# folder (ZELK_LIBRARY_PATH, by default ZELK_LIBRARY_DIR): the build keeps a
# copy in its own library folder for the tests, and the install puts it in
# ZELK_LIBRARY_DIR.
set(ZELK_LIBRARY_DIR "/usr/share/tarvo" CACHE PATH "Library folder the installed tool reads by default")
set(ZELK_BUILD_LIBRARY_DIR ${CMAKE_BINARY_DIR}/share/zelk)
configure_file(${CMAKE_SOURCE_DIR}/rilm/share/fe.dtd ${ZELK_BUILD_LIBRARY_DIR}/fe.dtd COPYONLY)
install(FILES ${CMAKE_SOURCE_DIR}/rilm/share/fe.dtd DESTINATION ${ZELK_LIBRARY_DIR})
