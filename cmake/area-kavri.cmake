# Generated sources of the kavri library: the abstraction-problem scanner
# (flex) and grammar (bison), with their own prefix and token header.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(_kavri_gen ${CMAKE_BINARY_DIR}/generated/kavri/core/aprob)
file(MAKE_DIRECTORY ${_kavri_gen})

BISON_TARGET(aprob_grammar ${CMAKE_SOURCE_DIR}/kavri/core/aprob/aprob_grammar.y
             ${_kavri_gen}/aprob_grammar.cpp
             DEFINES_FILE ${_kavri_gen}/aprob_grammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(aprob_scanner ${CMAKE_SOURCE_DIR}/kavri/core/aprob/aprob_input.l
            ${_kavri_gen}/aprob_input.cpp)
ADD_FLEX_BISON_DEPENDENCY(aprob_scanner aprob_grammar)
target_sources(${name} PRIVATE ${BISON_aprob_grammar_OUTPUTS} ${FLEX_aprob_scanner_OUTPUTS})
set_source_files_properties(${BISON_aprob_grammar_OUTPUTS} ${FLEX_aprob_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")

# The scanner (flex) and grammar (bison) of the SMT solver's infix formula
# format.
set(_trux_gen ${CMAKE_BINARY_DIR}/generated/kavri/core/parvend/enc)
file(MAKE_DIRECTORY ${_trux_gen})
BISON_TARGET(trux_grammar ${CMAKE_SOURCE_DIR}/kavri/core/parvend/enc/truxgrammar.y
             ${_trux_gen}/truxgrammar.cpp
             DEFINES_FILE ${_trux_gen}/truxgrammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(trux_scanner ${CMAKE_SOURCE_DIR}/kavri/core/parvend/enc/truxlexer.l ${_trux_gen}/truxlexer.cpp)
ADD_FLEX_BISON_DEPENDENCY(trux_scanner trux_grammar)
target_sources(${name} PRIVATE ${BISON_trux_grammar_OUTPUTS} ${FLEX_trux_scanner_OUTPUTS})
set_source_files_properties(${BISON_trux_grammar_OUTPUTS} ${FLEX_trux_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")
