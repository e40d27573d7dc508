// Internals shared by the contract scanner, grammar and readers: the
// scanner interface, the start token, the error routines and the
// operator-position check. Only the parser package includes this header.
#pragma once

#include <cstddef>
#include <cstdio>

#include "zelk/core/parser/zelkParser.h"

typedef struct yy_buffer_state* YY_BUFFER_STATE;

// Scanner (generated from zelkInput.l).
extern FILE* zelk_yyin;
extern char* zelk_yytext;
extern int zelk_yylineno;
// Token returned before any input on the next scanner call; 0 for none.
extern int zelk_start_token;
int zelk_yylex(void);
void zelk_yyrestart(FILE* input);
YY_BUFFER_STATE zelk_yy_create_buffer(FILE* file, int size);
void zelk_yy_switch_to_buffer(YY_BUFFER_STATE buffer);
void zelk_yy_delete_buffer(YY_BUFFER_STATE buffer);
YY_BUFFER_STATE zelk_yy_scan_string(const char* text);
int zelk_yylex_destroy(void);

// Grammar (generated from zelkGrammar.y).
int zelk_yyparse(void);
extern int zelk_yynerrs;
extern int zelk_yychar;
// Frees a parser stack left behind when an error unwound zelk_yyparse.
void zelk_parser_release_stack(void);

// Buffer size of stream inputs.
enum { ZELK_PARSER_BUFFER_SIZE = 16384 };

// "syntax error", "memory exhausted", "incorrect DOT expression": the line,
// the last token and the message on the error stream; in batch mode the
// report then ends through the error manager.
void zelk_yyerror(const char* msg);
// A report at `line` through the error manager's parse-error prefix; the
// format may print expression nodes with "%N".
void zelk_yyerror_lined(int line, const char* fmt, ...);

// Allowed-operator classes of the operator-position check.
enum {
  ZELK_EXP_NEXT = 1,
  ZELK_EXP_DER = 2,
  ZELK_EXP_AT = 4,
  ZELK_EXP_PREDICATE = 8,
  ZELK_EXP_BOOLEAN = 16,
  ZELK_EXP_TEMPORAL = 32,
};

namespace zelkparse {
// True when every operator of `exp` is allowed where it stands, starting
// from the class set `allowed`; otherwise reports the first offending
// sub-expression at its line and returns false.
bool isCorrectExp(node_ptr exp, int allowed);
}  // namespace zelkparse
