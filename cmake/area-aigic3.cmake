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

# The cover table of the cut-based CNF encoding is computed at build time by
# a small generator and compiled in as text (decoding it at start is cheap;
# computing it took a noticeable part of short proofs).
add_executable(gen_aigic3_sop ${CMAKE_SOURCE_DIR}/scripts/gen_aigic3_sop.cpp)
set(_aigic3_gen ${CMAKE_BINARY_DIR}/generated/aigic3)
file(MAKE_DIRECTORY ${_aigic3_gen})
add_custom_command(OUTPUT ${_aigic3_gen}/aigsopdata.cpp
                   COMMAND gen_aigic3_sop ${_aigic3_gen}/aigsopdata.cpp
                   DEPENDS gen_aigic3_sop
                   COMMENT "Generating the cover table of the CNF encoding")
target_sources(${name} PRIVATE ${_aigic3_gen}/aigsopdata.cpp)
