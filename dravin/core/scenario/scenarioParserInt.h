// Internals shared by the scenario scanner, grammar and readers.
#pragma once

#include <cstdio>

#include "dravin/core/scenario/scenarioParser.h"

typedef struct yy_buffer_state* YY_BUFFER_STATE;

// Scanner (generated from scenarioInput.l).
extern FILE* dravin_scenario_yyin;
extern char* dravin_scenario_yytext;
int dravin_scenario_yylex(void);
void dravin_scenario_yyrestart(FILE* input);
YY_BUFFER_STATE dravin_scenario_yy_create_buffer(FILE* file, int size);
void dravin_scenario_yy_switch_to_buffer(YY_BUFFER_STATE buffer);
void dravin_scenario_yy_delete_buffer(YY_BUFFER_STATE buffer);
YY_BUFFER_STATE dravin_scenario_yy_scan_string(const char* text);
void dravin_scenario_yypush_buffer_state(YY_BUFFER_STATE buffer);
void dravin_scenario_yypop_buffer_state(void);
// The scanner's character input (keeps the line counter); 0 at the end.
int dravin_scenario_lexer_input(void);

// Grammar (generated from scenarioGrammar.y).
int dravin_scenario_yyparse(void);
// Frees the parser stack left behind when an error unwound the parse.
void dravin_scenario_parser_release_stack(void);

enum { DRAVIN_SCENARIO_BUFFER_SIZE = 16384 };
// The buffer of a file read without pre-processors, while the read lasts.
extern YY_BUFFER_STATE& dravin_scenario_yy_current_buffer;

// "at token \"%s\": %s\n" after the error manager's parse-error prefix at
// the scanner's line; in batch mode the report then unwinds.
void dravin_scenario_yyerror(const char* msg);
// The same at `line`, without the token: ": %s\n".
void dravin_scenario_yyerror_lined(const char* msg, int line);

// The two expression kinds of the scenario grammar.
enum { DRAVIN_SCENARIO_KIND_SIMPLE = 0, DRAVIN_SCENARIO_KIND_NEXT = 1 };
namespace dravinscen {
// True when `exp` is of the kind; otherwise reports the refused next
// operator at its line and returns false.
bool isCorrectExp(node_ptr exp, int kind);
// The front end's event-symbol atom, shared.
node_ptr event_atom();
}  // namespace dravinscen
