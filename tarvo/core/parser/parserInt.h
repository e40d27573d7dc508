// Internals shared by the model lexer, the grammar and the readers: the
// scanner interface, the syntax-error reporters and the grammar helpers.
// Only the parser package includes this header.
#pragma once

#include <cstddef>
#include <cstdio>

#include "tarvo/core/parser/parser.h"

typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct yy_buffer_state* YY_BUFFER_STATE;

// Scanner (generated from input.l).
extern FILE* tarvo_yyin;
extern char* tarvo_yytext;
int tarvo_yylex(void);
void tarvo_yyrestart(FILE* input);
YY_BUFFER_STATE tarvo_yy_create_buffer(FILE* file, int size);
void tarvo_yy_switch_to_buffer(YY_BUFFER_STATE buffer);
void tarvo_yy_delete_buffer(YY_BUFFER_STATE buffer);
YY_BUFFER_STATE tarvo_yy_scan_buffer(char* base, size_t size);
// Deletes every buffer and the buffer stack; the line counter is back to 1
// and the streams are none.
int tarvo_yylex_destroy(void);
// The lexer's character input routine (keeps the line counter up to date);
// 0 at the end of the input.
int Parser_lexer_input(void);

// Grammar (generated from grammar.y).
int tarvo_yyparse(void);
extern int tarvo_yynerrs;
extern int tarvo_yychar;
void tarvo_yyerror(const char* msg);
void tarvo_yyerror_lined(const char* msg, int line);
// Frees the parser stack left behind when an error unwound tarvo_yyparse.
void Parser_release_grammar_stack(void);

// Lexer buffer capacity for streams.
enum { PARSER_BUFFER_SIZE = 16384 };

// Syntax-error list of the environment.
void parser_free_syntax_errors(TarvoEnv_ptr env);
void parser_add_syntax_error(TarvoEnv_ptr env, const char* filename, int lineno,
                             const char* token, const char* message);

// Expression-class flags of the grammar's check.
enum {
  EXP_STATE = 1,
  EXP_NEXT = 2,
  EXP_TIMED = 4,
  EXP_LTL = 8,
  EXP_CTL = 16,
  EXP_KLTL = 32,
};
// True when `exp` only uses operators admitted by `flags`; otherwise reports
// the first offending node (at its line) and returns false.
bool isCorrectExp(node_ptr exp, int flags);
node_ptr node2maincontext(node_ptr node);
void set_time_domain(node_ptr atom);
// A fresh ATOM of an interned text.
node_ptr parser_new_atom(const char* text);
node_ptr tarvo_make_pred(node_ptr expr, node_ptr name, node_ptr number, int line);

// Value of an option read through the options handler, or `fallback` when
// the option is not registered.
bool parser_opt_bool(TarvoEnv_ptr env, const char* name, bool fallback);
