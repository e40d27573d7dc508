// Reader of HRELTL text: VAR, FROZENVAR, IVAR and DEFINE sections followed
// by CONSTRAINT sections, each holding one HRELTL formula. The parse tree
// is a list (CONS) of sections, the last one read first; Hreltl_compile
// turns it into a problem.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// The tree of the last successful parse (null after a failure).
extern node_ptr hreltl_parsed;
// The reader's state during a parse: its environment, the current line and
// the text of the current token.
extern TarvoEnv_ptr __hreltl_parser_env__;
extern int hreltl_yylineno;
extern const char* hreltl_yytext;

// A syntax error at the current token: all output flushed, a newline, then
// "line %d: " (unless the line is 0) and "at token \"%s\": %s\n" on the
// error stream; in batch mode the parse ends through the error manager.
void hreltl_yyerror(const char* message);
// An error at a given line: the parse-error header of the error manager
// (file and line), then ": %s\n"; in batch mode the parse ends likewise.
void hreltl_yyerror_lined(const char* message, int line);
// One input buffer only.
int hreltl_yywrap(void);

// 0 on success, 1 on a syntax error (reported on the error stream as
// "line N: at token "T": message"). Scanner errors (illegal characters,
// preprocessor lines, bad word constants) are user errors of the error
// manager, which unwind to the innermost recovery point.
int Hreltl_parser_read_from_string(TarvoEnv_ptr env, const char* text);
// Parses an HRELTL formula with the hybrid language's command parser and
// adds it, type-checked, to the environment's property database as a
// property without type; its index, or -1 after a message.
int Hreltl_parse_prop_str_opt(TarvoEnv_ptr env, const char* text);
