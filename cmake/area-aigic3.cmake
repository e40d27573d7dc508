# The AIG engine library's version text carries the source revision.
execute_process(COMMAND git rev-parse --short=12 HEAD
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE GRENDAL_REV OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE GRENDAL_REV_RC)
if(NOT GRENDAL_REV_RC EQUAL 0 OR NOT GRENDAL_REV MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
  set(GRENDAL_REV "000000000000")
endif()
set_source_files_properties(${CMAKE_SOURCE_DIR}/aigic3/version.cpp PROPERTIES
                            COMPILE_DEFINITIONS GRENDAL_REVISION="${GRENDAL_REV}")
