// Readers of the scenario language: message sequences, charts,
// abstractions and one extended chart, from a file (directly or through the
// pre-processors of `pp_list`) or from a string. Parsing is process-wide,
// one read at a time:
//   reader -> __dravin_scenario_parser_env__, mode 0, line 1
//          -> dravin_scenario_yyparse -> parsed_scenario_ast
// The result is the list of items, the last written first; the lists inside
// are fresh CONS cells that the scenario compilation consumes.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// What the grammar accepts at its top (dravin_scenario_parse_mode_flag).
enum { DRAVIN_SCENARIO_PARSE_DEFS = 0, DRAVIN_SCENARIO_PARSE_COMMAND = 1 };

extern TarvoEnv_ptr __dravin_scenario_parser_env__;
extern int dravin_scenario_parse_mode_flag;
extern node_ptr parsed_scenario_ast;
extern int dravin_scenario_yylineno;

// Sets the option input_file to `path` (it stays so) and reads the file;
// the item list, or null when the parse failed.
node_ptr dravin_scenario_pkg_parse_scenario(TarvoEnv_ptr env, const char* path);
// 0 with the tree in parsed_scenario_ast, 1 when the parse failed. Errors of
// the file handling unwind to the caller's recovery point; scanner refusals
// and reports in batch mode unwind after "Parser error".
int DravinScenarioParser_ReadScenarioFromFile(TarvoEnv_ptr env, const char* path);
// A text in memory, read as "<command-line>"; 0 or 1.
int DravinScenarioParser_ReadScenarioFromString(TarvoEnv_ptr env, const char* text);
// Ends a pre-processed read; the status of closing the last pipe.
int dravin_scenario_parser_close_input_pp(TarvoEnv_ptr env);
