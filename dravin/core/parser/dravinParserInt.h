// Internals shared by the hybrid-language scanner, grammar and readers.
// Only the parser package includes this header.
#pragma once

#include <cstddef>
#include <cstdio>

#include "dravin/core/parser/dravinParser.h"

typedef struct yy_buffer_state* YY_BUFFER_STATE;

// Scanner (generated from dravinInput.l).
extern FILE* dravin_yyin;
extern char* dravin_yytext;
int dravin_yylex(void);
void dravin_yyrestart(FILE* input);
YY_BUFFER_STATE dravin_yy_create_buffer(FILE* file, int size);
void dravin_yy_switch_to_buffer(YY_BUFFER_STATE buffer);
void dravin_yy_delete_buffer(YY_BUFFER_STATE buffer);
YY_BUFFER_STATE dravin_yy_scan_string(const char* text);
// The scanner's character input (keeps the line counter); 0 at the end.
int dravin_lexer_input(void);

// Grammar (generated from dravinGrammar.y).
int dravin_yyparse(void);
extern int dravin_yynerrs;
// Frees the parser stack left behind when an error unwound dravin_yyparse.
void dravin_parser_release_stack(void);

enum { DRAVIN_PARSER_BUFFER_SIZE = 16384 };

// "at token \"%s\": %s\n" after the error manager's parse-error prefix at
// the scanner's line; in batch mode the report then unwinds.
void dravin_yyerror(const char* msg);
// The same at `line`, without the token: ": %s\n".
void dravin_yyerror_lined(const char* msg, int line);

// Permission bits of the expression-kind check.
enum {
  DRAVIN_ALLOW_ARITH = 0x01,
  DRAVIN_ALLOW_PRED = 0x02,
  DRAVIN_ALLOW_BOOL = 0x04,
  DRAVIN_ALLOW_DER = 0x08,
  DRAVIN_ALLOW_NEXT = 0x10,
  DRAVIN_ALLOW_HRELTL = 0x20,
  DRAVIN_ALLOW_LTL = 0xC0,  // either bit admits temporal operators
};
// The kinds: the permission sets phrases are checked with.
enum {
  DRAVIN_KIND_SIMPLE = 7,
  DRAVIN_KIND_NEXT = 23,
  DRAVIN_KIND_FLOW = 15,
  DRAVIN_KIND_LTL = 87,
  DRAVIN_KIND_HRELTL = 255,
  DRAVIN_KIND_DEFINE = 255,
};

namespace dravinparse {
// True when every operator of `exp` is admitted where it stands, starting
// from `allowed`; otherwise reports the first refusal at its node's line
// (when the rule has a message) and returns false.
bool isCorrectExp(node_ptr exp, int allowed);
// The atom of a text option of the front end (its default while the option
// is not registered), shared.
node_ptr option_atom(const char* option, const char* fallback);
// A predicate declaration PRED(EQDEF(name, expr), index), all at `line`;
// without a name, the printed expression in double quotes.
node_ptr tarvo_make_pred(node_ptr expr, node_ptr name, node_ptr index, int line);
// CONTEXT(context joined to the empty one, expr), or CONTEXT(null, expr).
node_ptr main_context(node_ptr node);
bool opt_bool(const char* name, bool fallback);
}  // namespace dravinparse
