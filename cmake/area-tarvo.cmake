# Generated sources of the tarvo library: the model-language scanner (flex)
# and grammar (bison). Outputs go to the build tree; the grammar's token
# header lands in ${CMAKE_BINARY_DIR}/generated, already an include directory.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(_tarvo_gen ${CMAKE_BINARY_DIR}/generated/tarvo/core/parser)
file(MAKE_DIRECTORY ${_tarvo_gen})

BISON_TARGET(tarvo_grammar ${CMAKE_SOURCE_DIR}/tarvo/core/parser/grammar.y
             ${_tarvo_gen}/grammar.cpp
             DEFINES_FILE ${_tarvo_gen}/grammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(tarvo_scanner ${CMAKE_SOURCE_DIR}/tarvo/core/parser/input.l
            ${_tarvo_gen}/input.cpp)
ADD_FLEX_BISON_DEPENDENCY(tarvo_scanner tarvo_grammar)

target_sources(${name} PRIVATE ${BISON_tarvo_grammar_OUTPUTS} ${FLEX_tarvo_scanner_OUTPUTS})
# Generated code: keep the project's warnings on our sources only.
set_source_files_properties(${BISON_tarvo_grammar_OUTPUTS} ${FLEX_tarvo_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")

# The PSL scanner and grammar, with their own prefix and token header.
BISON_TARGET(psl_grammar ${CMAKE_SOURCE_DIR}/tarvo/core/parser/psl/psl_grammar.y
             ${_tarvo_gen}/psl_grammar.cpp
             DEFINES_FILE ${_tarvo_gen}/psl_grammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(psl_scanner ${CMAKE_SOURCE_DIR}/tarvo/core/parser/psl/psl_input.l
            ${_tarvo_gen}/psl_input.cpp)
ADD_FLEX_BISON_DEPENDENCY(psl_scanner psl_grammar)
target_sources(${name} PRIVATE ${BISON_psl_grammar_OUTPUTS} ${FLEX_psl_scanner_OUTPUTS})
set_source_files_properties(${BISON_psl_grammar_OUTPUTS} ${FLEX_psl_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")
