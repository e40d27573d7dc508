// Command usages as tables. For each option or argument of a command: the
// line its -h prints and the option as its help page names it. The -h
// output and the help page are both made from the same entries, so they
// always list the same options.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

struct ZelkUsageEntry {
  std::string head;  // the option as the help page shows it ("-k <int>")
  std::string line;  // the text -h prints for it, its line ends included
  bool on_output = false;  // -h prints it on the output stream (else on the error stream)
  // The help page only: the values the option takes (with its default),
  // and what else a user needs to know of it, lines ended by line ends.
  std::string values;
  std::string more;
};

struct ZelkUsage {
  std::string synopsis;  // what follows "usage: <command> "
  std::vector<ZelkUsageEntry> entries;
};

// The -h output: "usage: <command> <synopsis>\n" on the error stream (on the
// output stream with `on_output`), then every entry's line.
void ZelkUsage_print(TarvoEnv_ptr env, const ZelkUsage& usage, const char* command, bool on_output);

// The help page of a command: its title line, the usage line, the
// description, one block per entry (the option, its explanation as -h
// gives it, the values it takes and what more there is to say) and the
// side effects.
std::string ZelkUsage_help_page(const char* command, const char* title, const ZelkUsage& usage,
                                const char* description, const char* side_effects);
