// Readers of the hybrid model language: model files (directly or through a
// chain of external pre-processors) and command strings made of a prefix
// keyword, the text and a suffix. Parsing is process-wide, one read at a
// time:
//   reader -> __dravin_parser_env__, dravin_parse_mode_flag, line 1
//          -> dravin_yyparse -> dravin_parsed_tree -> out tree
// A failed parse leaves the out tree null; errors of the file handling, of
// the scanner and errors reported in batch mode end in the error manager's
// unwind to the caller's recovery point after "Parser error".
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// What the grammar accepts at its top (values of dravin_parse_mode_flag).
enum { DRAVIN_PARSE_MODULES = 0, DRAVIN_PARSE_COMMAND = 1, DRAVIN_PARSE_EXPR = 2 };

extern TarvoEnv_ptr __dravin_parser_env__;
extern int dravin_parse_mode_flag;
extern node_ptr dravin_parsed_tree;
extern int dravin_yylineno;

// Model file (null path: standard input); 0 and the list of MODULE nodes
// (last written first), or 1.
int DravinParser_ReadLumoFromFile(TarvoEnv_ptr env, const char* path, node_ptr* tree);
// prefix + text + suffix in command mode; 0 and the command node, or 1.
int DravinParser_ReadCmdFromString(TarvoEnv_ptr env, const char* text, const char* prefix,
                                   const char* suffix, node_ptr* tree);
// A bare expression of the ltl kind; 0 and the expression, or 1.
int DravinParser_ReadExprFromString(TarvoEnv_ptr env, const char* text, node_ptr* tree);
// Ends a pre-processed read; the status of closing the last pipe.
int dravin_parser_close_input_pp(TarvoEnv_ptr env);

// Reads the model of an environment once: the tree is stored under
// "DRAVIN_PARSE_TREE" and bit 1 of the compile status word set. 0 when read
// and stored, 1 when it was read before or the parse failed.
struct DravinCompileStruct_TAG;
typedef struct DravinCompileStruct_TAG* DravinCompileStruct_ptr;
int DravinParseFile(TarvoEnv_ptr env, DravinCompileStruct_ptr status, const char* path);

void DravinParser_init(TarvoEnv_ptr env);
void DravinParser_quit(TarvoEnv_ptr env);
