// The registration of one contract command, written beside its handler:
// its shell name and handler, its options, its help page and its group on
// the command page (scripts/commands_doc.py reads the groups from these
// records). The command table (zelk/shell/zelkCmd.cpp) lists the records;
// the option parser, the help pages and the command page all read them.
#pragma once

#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/utils/ZelkUsage.h"

struct ZelkCommand {
  const char* name = nullptr;
  CommandHandler handler = nullptr;
  // A command whose options the contract option parser reads: its option
  // letters and the synopsis of its usage. A command that scans its options
  // itself gives its usage table instead.
  const char* letters = nullptr;
  const char* synopsis = nullptr;
  const ZelkUsage& (*usage)() = nullptr;
  // The help page, under the command's name or, when set, under
  // `help_alias` in its place; a command with `help_entry` false has none.
  const char* title = nullptr;
  const char* description = nullptr;
  const char* side_effects = nullptr;
  const char* help_alias = nullptr;
  bool help_entry = true;
  // A help page given as one text, used as it stands in place of the page
  // made from the usage table.
  const char* help_text = nullptr;
  const char* task = nullptr;  // the command's group on the command page
};
