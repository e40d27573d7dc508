# Generated sources of the zelkcore library: the contract-language scanner
# (flex) and grammar (bison). Outputs go to the build tree; the grammar's
# token header lands in ${CMAKE_BINARY_DIR}/generated, already an include
# directory.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(_zelk_gen ${CMAKE_BINARY_DIR}/generated/zelk/core/parser)
file(MAKE_DIRECTORY ${_zelk_gen})

BISON_TARGET(zelk_grammar ${CMAKE_SOURCE_DIR}/zelk/core/parser/zelkGrammar.y
             ${_zelk_gen}/zelkGrammar.cpp
             DEFINES_FILE ${_zelk_gen}/zelkGrammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(zelk_scanner ${CMAKE_SOURCE_DIR}/zelk/core/parser/zelkInput.l
            ${_zelk_gen}/zelkInput.cpp)
ADD_FLEX_BISON_DEPENDENCY(zelk_scanner zelk_grammar)

target_sources(${name} PRIVATE ${BISON_zelk_grammar_OUTPUTS} ${FLEX_zelk_scanner_OUTPUTS})
# Generated code: keep the project's warnings on our sources only.
set_source_files_properties(${BISON_zelk_grammar_OUTPUTS} ${FLEX_zelk_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")
