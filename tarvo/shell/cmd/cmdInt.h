// Internal state of the command shell shared by its modules.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tarvo/shell/cmd/cmd.h"

struct CmdAlias {
  std::string name;
  std::vector<std::string> words;
};

// Per-environment shell state: command table, alias table and history.
struct CmdTables {
  std::map<std::string, CommandDescr*> commands;  // byte order of names
  std::map<std::string, CmdAlias> aliases;
  std::vector<std::string> history;  // oldest first
};

CmdTables* cmd_tables(TarvoEnv_ptr env);

// Splits the first command of text into words; returns where the rest begins.
const char* split_line(TarvoEnv_ptr env, const char* text, std::vector<std::string>* words);
// Expands the aliases of words[0]; 0 success, 1 error.
int apply_alias(TarvoEnv_ptr env, std::vector<std::string>* words, int* counter);
std::string variableInterpolationRecur(TarvoEnv_ptr env, const std::string& word);
int com_dispatch(TarvoEnv_ptr env, std::vector<std::string>& words);

// The current history character ("%" unless option history_char says else).
// Takes the first character of option history_char, when that option
// exists, into the environment value "cmdhistchr" and returns it.
char cmd_history_char(TarvoEnv_ptr env);
// The character stored by the last substitution ("%" before any).
char cmd_stored_history_char(TarvoEnv_ptr env);
// Points the line editor's completion at this environment's commands.
void cmd_set_completion_env(TarvoEnv_ptr env);
void cmd_line_editor_init(void);
