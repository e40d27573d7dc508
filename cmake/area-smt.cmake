# Generated sources of the smt library: the SMT-LIB 2 scanner (flex) and
# grammar (bison, C++ skeleton). Outputs go to the build tree.
find_package(BISON 3.2 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(_smt_gen ${CMAKE_BINARY_DIR}/generated/smt/parser)
file(MAKE_DIRECTORY ${_smt_gen})

BISON_TARGET(smtlib2_grammar ${CMAKE_SOURCE_DIR}/smt/parser/smtlib2grammar.y
             ${_smt_gen}/smtlib2grammar.cpp
             DEFINES_FILE ${_smt_gen}/smtlib2grammar.hpp
             COMPILE_FLAGS "-Wall")
FLEX_TARGET(smtlib2_scanner ${CMAKE_SOURCE_DIR}/smt/parser/smtlib2lexer.l
            ${_smt_gen}/smtlib2lexer.cpp)
ADD_FLEX_BISON_DEPENDENCY(smtlib2_scanner smtlib2_grammar)
BISON_TARGET(smtlib1_grammar ${CMAKE_SOURCE_DIR}/smt/parser/smtlib1grammar.y
             ${_smt_gen}/smtlib1grammar.cpp
             DEFINES_FILE ${_smt_gen}/smtlib1grammar.hpp
             COMPILE_FLAGS "-Wall")
FLEX_TARGET(smtlib1_scanner ${CMAKE_SOURCE_DIR}/smt/parser/smtlib1lexer.l
            ${_smt_gen}/smtlib1lexer.cpp)
ADD_FLEX_BISON_DEPENDENCY(smtlib1_scanner smtlib1_grammar)

target_sources(${name} PRIVATE ${BISON_smtlib2_grammar_OUTPUTS} ${FLEX_smtlib2_scanner_OUTPUTS}
                               ${BISON_smtlib1_grammar_OUTPUTS} ${FLEX_smtlib1_scanner_OUTPUTS})
target_include_directories(${name} PRIVATE ${_smt_gen})
set_source_files_properties(${BISON_smtlib2_grammar_OUTPUTS} ${FLEX_smtlib2_scanner_OUTPUTS}
                            ${BISON_smtlib1_grammar_OUTPUTS} ${FLEX_smtlib1_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")
