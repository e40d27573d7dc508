// The model-language reader: reads model files (optionally through external
// pre-processors), single command items, expressions, types and identifiers
// from strings, and keeps the syntax errors of the last parse.
//
// Parsing is process-wide: one parse at a time. Every reader sets the parser
// state below, runs the grammar and leaves the tree in `parsed_tree`:
//   reader -> set __tarvo_parser_env__, clear parsed_tree and the error list,
//          -> set parse_mode_flag -> tarvo_yyparse -> parsed_tree
// Trees are made of private nodes of the environment's node manager; they
// stay valid after later reads (the reader never frees nodes).
#pragma once

#include <cstdio>

#include "tarvo/core/parser/PropType.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// What the grammar accepts at its top (values of parse_mode_flag).
enum { PARSE_MODULES = 0, PARSE_COMMAND = 1, PARSE_LTL_EXPR = 2 };

// Process-wide parser state.
extern node_ptr parsed_tree;
extern int parse_mode_flag;
extern TarvoEnv_ptr __tarvo_parser_env__;
// Environment of a PSL parse; every reader sets it with __tarvo_parser_env__.
extern TarvoEnv_ptr __psl_parser_env__;
extern int tarvo_yylineno;

void Parser_Init(TarvoEnv_ptr env);
void Parser_Quit(TarvoEnv_ptr env);

// Model files. A NULL path reads the standard input. 0 on success.
int Parser_ReadSMVFromFile(TarvoEnv_ptr env, const char* filename);
// Reads the model of a run (the option input_file when filename is NULL);
// a failed parse ends through the error manager.
int Parser_read_model(TarvoEnv_ptr env, const char* filename);

// Items from strings: the start keyword is put in front of the text.
int Parser_ReadCmdFromString(TarvoEnv_ptr env, int argc, const char** argv, const char* head,
                             const char* tail, node_ptr* pc);
int Parser_ReadSimpExprFromString(TarvoEnv_ptr env, const char* str_expr, node_ptr* res);
int Parser_ReadNextExprFromString(TarvoEnv_ptr env, const char* str_expr, node_ptr* res);
int Parser_ReadTypeFromString(TarvoEnv_ptr env, const char* str_type, node_ptr* res);
int Parser_ReadIdentifierExprFromString(TarvoEnv_ptr env, const char* str_id, node_ptr* res);

// Command items (mode 1) and formulas (mode 2) from a file (NULL: stdin).
int Parser_ReadCmdFromFile(TarvoEnv_ptr env, const char* filename, node_ptr* res);
int Parser_ReadNextExprFromFile(TarvoEnv_ptr env, const char* filename, node_ptr* res);
int Parser_ReadLtlExprFromFile(TarvoEnv_ptr env, const char* filename);

// PSL properties: the words joined by blanks with ";" appended / a file
// (which may start with PSLSPEC or grsequence). The tree in *res.
int Parser_read_psl_from_string(TarvoEnv_ptr env, int argc, const char** argv, node_ptr* res);
int Parser_read_psl_from_file(TarvoEnv_ptr env, const char* filename, node_ptr* res);

// Points the model lexer at a file (NULL: stdin) / releases it.
void Parser_OpenInput(TarvoEnv_ptr env, const char* filename);
void Parser_CloseInput(void);

// Syntax-error records: SYNTAX_ERROR(COLON(file, line), COLON(token, msg)).
// The list of the last parse, in the order the errors were reported.
node_ptr Parser_get_syntax_errors_list(TarvoEnv_ptr env);
void Parser_get_syntax_error(node_ptr error, const char** out_filename, int* out_lineno,
                             const char** out_token, const char** out_message);
void Parser_print_syntax_error(node_ptr error, FILE* out);

// Comment skipping for every lexer: `input` returns the next character,
// 0 or EOF at the end of the input. Both return 0.
int Parser_skip_multiline_comment(int (*input)(void));
int Parser_skip_one_line_comment(int (*input)(void));

// True when the text, written as an identifier, is a keyword of the model
// language instead: text generated from such a name does not read back
// ("next", "case", "VAR", "TRUE", "F" and the others). "time" and "clock"
// count, although an untimed model reads them as names.
bool Parser_is_reserved_word(const char* text);

// Expressions from strings, type-checked against a symbol table; NULL on
// failure (a message is printed). A NULL text gives TRUE.
node_ptr Compile_compile_simpwff_from_string(TarvoEnv_ptr env, SymbTable_ptr st,
                                             const char* str);
node_ptr Compile_compile_nextwff_from_string(TarvoEnv_ptr env, SymbTable_ptr st,
                                             const char* str);
// A property of the given kind (CTL, LTL, PSL, invariant or quantitative)
// from a string, type-checked; NULL after a message when it does not read as
// that kind or is not well typed, and for the other kinds. For PSL the whole
// tree, for the others the expression under the kind's keyword.
node_ptr Compile_compile_spec_from_string(TarvoEnv_ptr env, SymbTable_ptr st,
                                          const char* str, PropType type);
