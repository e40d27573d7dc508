# Generated sources of the dravin library: the hybrid-language scanner (flex)
# and grammar (bison). Outputs go to the build tree; the grammar's token
# header lands in ${CMAKE_BINARY_DIR}/generated, already an include directory.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(_dravin_gen ${CMAKE_BINARY_DIR}/generated/dravin/core/parser)
file(MAKE_DIRECTORY ${_dravin_gen})

BISON_TARGET(dravin_grammar ${CMAKE_SOURCE_DIR}/dravin/core/parser/dravinGrammar.y
             ${_dravin_gen}/dravinGrammar.cpp
             DEFINES_FILE ${_dravin_gen}/dravinGrammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(dravin_scanner ${CMAKE_SOURCE_DIR}/dravin/core/parser/dravinInput.l
            ${_dravin_gen}/dravinInput.cpp)
ADD_FLEX_BISON_DEPENDENCY(dravin_scanner dravin_grammar)

target_sources(${name} PRIVATE ${BISON_dravin_grammar_OUTPUTS} ${FLEX_dravin_scanner_OUTPUTS})
# Generated code: keep the project's warnings on our sources only.
set_source_files_properties(${BISON_dravin_grammar_OUTPUTS} ${FLEX_dravin_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")

# The scenario-language scanner and grammar.
set(_scen_gen ${CMAKE_BINARY_DIR}/generated/dravin/core/scenario)
file(MAKE_DIRECTORY ${_scen_gen})
BISON_TARGET(dravin_scenario_grammar ${CMAKE_SOURCE_DIR}/dravin/core/scenario/scenarioGrammar.y
             ${_scen_gen}/scenarioGrammar.cpp
             DEFINES_FILE ${_scen_gen}/scenarioGrammar.hpp
             COMPILE_FLAGS "-Wall -Wno-yacc")
FLEX_TARGET(dravin_scenario_scanner ${CMAKE_SOURCE_DIR}/dravin/core/scenario/scenarioInput.l
            ${_scen_gen}/scenarioInput.cpp)
ADD_FLEX_BISON_DEPENDENCY(dravin_scenario_scanner dravin_scenario_grammar)
target_sources(${name} PRIVATE ${BISON_dravin_scenario_grammar_OUTPUTS} ${FLEX_dravin_scenario_scanner_OUTPUTS})
set_source_files_properties(${BISON_dravin_scenario_grammar_OUTPUTS} ${FLEX_dravin_scenario_scanner_OUTPUTS}
                            PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter;-Wno-register")
