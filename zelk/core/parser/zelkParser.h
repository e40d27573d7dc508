// The contract-language reader: specification files (directly or through a
// chain of external pre-processors), lone formulas, property-id lists and
// parameter assignments.
//
// One parse at a time in the process. Every reader sets the parser state,
// runs the grammar and leaves the tree in `zelk_parsed`, valid until the
// next read:
//   reader -> __zelk_parser_env__, zelk_parsed = empty, line 1, start token
//          -> zelk_yyparse -> zelk_parsed
// Readers return 0 on success and 1 when the input was rejected (syntax
// error or a failed operator-position check). A lexical error, a missing
// file or a pre-processor failure is a fatal report through the error
// manager (the file readers report "Parser error" after closing their input).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// Result of the last successful parse: cons(time requirement or empty,
// component list) for a specification, the formula, the property-id list or
// the parameter-assignment list.
extern node_ptr zelk_parsed;
// The environment whose managers and options the scanner and parser use.
extern TarvoEnv_ptr __zelk_parser_env__;

// A specification (or, with `formula`, one formula) from a file; a null
// path reads the standard input.
int ZelkParser_ReadJOVFromFile(TarvoEnv_ptr env, const char* path, bool formula);
// A specification (or, with `formula`, one formula) from a text; errors name
// the file "<command-line>".
int ZelkParser_ReadJOVFromString(TarvoEnv_ptr env, const char* text, bool formula);
// "p, q for 0 <= i < 2, r (for 0 <= i < 2, 1 < j <= 3)".
int ZelkParser_ReadPropIdsFromString(TarvoEnv_ptr env, const char* text);
// "c.N = 3, c.M = 2 for 0 <= i < 4".
int ZelkParser_ReadParamAssignmentsFromString(TarvoEnv_ptr env, const char* text);
// Parameter assignments from a file; a null path reads the standard input.
int ZelkParser_ReadParamAssignmentFromFile(TarvoEnv_ptr env, const char* path);
