// The shell's own commands: source, alias, unalias, echo, help, quit,
// history, which, time, usage and the hidden _print_tool_compilation_mode,
// _memory_profile and _show_help, with the table of their help texts.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/SessionInputs.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmdInt.h"

namespace {

const char* const kHelpKey = "CMD_HELP";
const char* const kLastTimeKey = "cmdLastTotalTime";

// Help texts by command name. A text made by a generator is made anew on
// every look-up (it may follow the current options) and kept until the
// next one.
struct HelpTable {
  std::map<std::string, char*> texts;
  std::map<std::string, CmdHelpGenerator> generators;
};

HelpTable* help_table(TarvoEnv_ptr env) {
  return static_cast<HelpTable*>(TarvoEnv_get_value(env, kHelpKey));
}

StreamMgr_ptr streams_of(TarvoEnv_ptr env) { return StreamMgr_of(env); }

#define ERR(env, ...) StreamMgr_print_error(streams_of(env), __VA_ARGS__)
#define OUT(env, ...) StreamMgr_print_output(streams_of(env), __VA_ARGS__)

// Built-in help texts of the shell's own commands.
struct HelpEntry {
  const char* name;
  const char* text;
};

const HelpEntry kHelpTexts[] = {
#define HELP(name, text) {name, text},
#include "tarvo/shell/cmd/cmdHelpTexts.def"
#undef HELP
};

/* ---------------------------------------------------------------- usages */

int usage_lines(TarvoEnv_ptr env, std::initializer_list<const char*> lines) {
  for (const char* l : lines) ERR(env, "%s", l);
  return 1;
}

int UsageAlias(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: alias [-h] [command [string]]\n",
                           "   -h \t\tPrints the command usage.\n"});
}
int UsageEcho(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: echo [-h] [-2] [-n] [[-o filename] [-a]] string \n",
                           "   -h \t\tPrints the command usage.\n",
                           "   -2 \t\tRedirects to the standard error.\n",
                           "   -n \t\tDoes not output the trailing newline.\n",
                           "   -o filename \tRedirects the output to the specified file.\n",
                           "   -a \t\tAppends the output to the end of the file specified \n"
                           "      \t\tby the option -o\n"});
}
int UsageHelp(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: help [-h] [-a] [-p] [command]\n",
                           "   -h \t\tPrints the command usage.\n",
                           "   -a \t\tPrints help for all internal (hidden) commands.\n",
                           "   -p \t\tDisable the use of a pager like 'more'\n"});
}
int UsageQuit(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: quit [-h] [-s] | [-x] \n", "   -h  Prints the command usage.\n",
                           "   -s  Frees all the used memory before quitting.\n",
                           "   -x  Exits abruptly and silently.\n"});
}
int UsageSource(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: source [-h] [-p] [-s] [-x] file_name [args]\n",
                           "\t-h Prints the command usage.\n",
                           "\t-p Supplies prompt before reading each line.\n",
                           "\t-s Silently ignores nonexistent file.\n",
                           "\t-x Echoes each line as it is executed.\n"});
}
int UsageUnalias(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: unalias [-h] alias_names\n",
                           "   -h \t\tPrints the command usage.\n"});
}
int UsageTime(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: time [-h]\n", "   -h \t\tPrints the command usage.\n"});
}
int UsageUsage(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: usage [-h]\n", "   -h \t\tPrints the command usage.\n"});
}
int UsageHistory(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: history [-h] [num]\n", "   -h \t\tPrints the command usage.\n",
                           "   num \t\tPrints the last num commands.\n"});
}
int UsageWhich(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: which [-h] file_name\n",
                           "   -h \t\tPrints the command usage.\n"});
}
int UsagePrintToolCompilationMode(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: _print_tool_compilation_mode [-h]\n",
                           "   -h \t\tPrints the command usage.\n"});
}
int UsageMemoryProfile(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: _memory_profile [-h] [-f <filename>]",
                           "[-p] [-u <units>] <filenames>\n",
                           "   -h\t\tPrints the command usage.\n",
                           "   -f <file>\tFile to read the purify dump",
                           " from. The default is \"purify.log\".\n",
                           "   -p\t\tPrints also the packages that do not ",
                           "allocate any memory.\n",
                           "   -u <units>\tUnits to print the memory usage",
                           " in. It may be b for bytes\n",
                           "     \t\tk for kilobytes, m for megabytes and ",
                           "g for gigabytes.\n"});
}
int UsageShowHelp(TarvoEnv_ptr env) {
  return usage_lines(env, {"usage: _show_help [-f] [-h]\n",
                           "   -f \t\tPrints the long help for all commands.\n",
                           "      \t\tBy default the short help is printed.\n"});
}

// Parses options that the command only accepts or rejects (no arguments
// kept); returns false after the usage when a problem or -h was met.
bool only_options(int argc, char** argv, const char* letters, UtilsGetoptState* st) {
  Utils_getopt_init(st);
  int c;
  while ((c = Utils_getopt(st, argc, argv, letters)) != -1) {
    if (c == 'h' || c == '?') return false;
  }
  return true;
}

/* -------------------------------------------------------------- commands */

// Deepest chain of nested `source` commands.
constexpr int kMaxSourceNesting = 200;
// The longest command line a script may hold (many megabytes of formula
// text): beyond it the line is taken for bad input.
constexpr size_t kMaxLineLength = size_t(1) << 24;

int CommandSource(TarvoEnv_ptr env, int argc, char** argv) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = streams_of(env);
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool interactive = false, prompt = false, silent = false, echo = false;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "hipsx")) != -1) {
    switch (c) {
      case 'i': interactive = true; break;
      case 'p': prompt = true; break;
      case 's': silent = true; break;
      case 'x': echo = true; break;
      default: return UsageSource(env);
    }
  }
  if (st.optind == 0) st.optind = 1;
  if (st.optind >= argc) return UsageSource(env);
  const char* file_name = argv[st.optind];

  // A script that sources itself (directly or through others) would recurse
  // until the stack runs out: refuse to go deeper than a fixed bound.
  static int nesting = 0;
  if (nesting >= kMaxSourceNesting) {
    ERR(env, "source: files nested more than %d levels deep (does \"%s\" source itself?)\n",
        kMaxSourceNesting, file_name);
    return 1;
  }
  ScopedValue deeper(nesting, nesting + 1);

  char* real = nullptr;
  FILE* fp = Cmd_FileOpen(env, file_name, "r", &real, silent);
  MMfree(real);
  if (fp == nullptr) return silent ? 0 : 1;
  // While it runs, the script is not an output any command may write over.
  if (fp != stdin) SessionInputs_push_script(env, fp, file_name);
  ScopeGuard leave{[&] {
    if (fp == stdin) return;
    SessionInputs_pop_script(env);
    if (fp != nullptr) fclose(fp);  // a command that unwound past this loop
  }};

  CmdTables* tables = cmd_tables(env);
  std::string buf(65536, '\0');
  int code = 0;
  int eofs = 0;
  int line_number = 0;
  // An interrupt that meets this loop while it waits for a line rather than
  // inside a command it runs: at the prompt it ends only the waiting.
  bool interrupted_reading = false;
  for (;;) {
    if (Cmd_interrupt_pending()) {
      // The dispatcher of this command reports the interrupt.
      code = 1;
      interrupted_reading = true;
      break;
    }
    char* prompt_text = prompt ? util_strsav(TarvoCore_get_prompt_string()) : nullptr;
    size_t length = 0;
    char* line = CmdFgetsFilec(env, buf.data(), static_cast<int>(buf.size()), fp, prompt_text, &length);
    MMfree(prompt_text);
    if (line == nullptr) {
      if (Cmd_interrupt_pending()) {
        // The dispatcher of this command reports the interrupt.
        code = 1;
        interrupted_reading = true;
        break;
      }
      if (!interactive) {
        code = 0;
        break;
      }
      // The sixth end of input in a row ends the loop; the five before it
      // only remind the user of quit.
      if (++eofs >= 6) {
        code = -1;
        break;
      }
      clearerr(fp);
      ERR(env, "\nUse \"quit\" to leave %s.\n", get_pgm_name(opts));
      continue;
    }
    // A line longer than the buffer arrives in pieces: join them, so that
    // the tail of a long line is not run as a command of its own. (A line
    // from the terminal comes whole from the line editor.)
    // A NUL byte would silently end the command text where it stands, and
    // what follows it on the line would be lost: the line is refused, as is
    // one longer than any command (endless input such as /dev/zero would
    // otherwise be gathered until memory runs out). Both are found as the
    // pieces arrive, before the rest of the line is read.
    std::string text(line, length);
    const bool from_terminal = fp == stdin && isatty(fileno(stdin));
    bool has_nul = text.find('\0') != std::string::npos;
    while (!has_nul && text.size() <= kMaxLineLength && !from_terminal && length >= buf.size() - 1 &&
           text.back() != '\n') {
      char* more = CmdFgetsFilec(env, buf.data(), static_cast<int>(buf.size()), fp, nullptr, &length);
      if (more == nullptr) break;
      has_nul = memchr(more, '\0', length) != nullptr;
      text.append(more, length);
    }
    ++line_number;
    // A script stops at the refused line; the standard input cannot be read
    // on past it (the rest of the line would run as commands), so the shell
    // ends with a failure.
    if (has_nul) {
      ERR(env, "source: line %d of \"%s\" holds a NUL character\n", line_number, file_name);
      code = fp == stdin ? -5 : 1;
      break;
    }
    if (text.size() > kMaxLineLength) {
      ERR(env, "source: line %d of \"%s\" is longer than %zu characters\n", line_number, file_name,
          kMaxLineLength);
      code = fp == stdin ? -5 : 1;
      break;
    }
    if (echo) OUT(env, "%s", text.c_str());
    // The line terminator is not part of the command: an unbalanced quote
    // would carry it into the last word, a substitution into the history.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    bool changed = false;
    char* subst = CmdHistorySubstitution(env, text.c_str(), &changed);
    if (subst == nullptr) {
      code = 1;
      break;
    }
    if (interactive) {
      if (changed) OUT(env, "%s\n", subst);
      std::string entry(subst);
      if (!entry.empty()) {
        tables->history.push_back(entry);
        if (FILE* hf = Cmd_history_file_get()) {
          fprintf(hf, "%s\n", entry.c_str());
          fflush(hf);
        }
      }
    }
    eofs = 0;
    code = Cmd_CommandExecute(env, subst);
    MMfree(subst);
    tables = cmd_tables(env);
    if (code != 0) break;
  }
  if (fp != stdin) {
    // Written past the silence that a pending interrupt puts on the error
    // stream: an interrupted script is a failed one and says so.
    if (code > 0) OStream_printf(StreamMgr_get_error_ostream(streams), "aborting 'source %s'\n", file_name);
    fclose(fp);
    fp = nullptr;
  }
  // Ctrl-C at the prompt while no command runs fails no command.
  if (interrupted_reading && fp == stdin) return code;
  if (code > 0 && opt_on_failure_script_quits(opts)) return -3;
  return code;
}

int CommandAlias(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  if (!only_options(argc, argv, "h", &st)) return UsageAlias(env);
  int first = st.optind == 0 ? 1 : st.optind;
  CmdTables* t = cmd_tables(env);
  auto print_alias = [&](const CmdAlias& a) {
    OUT(env, "%s\t", a.name.c_str());
    for (const std::string& w : a.words) OUT(env, " %s", w.c_str());
    OUT(env, "\n");
  };
  if (argc - first == 0) {
    for (const auto& [name, a] : t->aliases) print_alias(a);
  } else if (argc - first == 1) {
    auto it = t->aliases.find(argv[first]);
    if (it != t->aliases.end()) print_alias(it->second);
  } else {
    CmdAlias a;
    a.name = argv[first];
    for (int i = first + 1; i < argc; ++i) a.words.emplace_back(argv[i]);
    t->aliases[a.name] = a;
  }
  return 0;
}

int CommandUnalias(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  if (!only_options(argc, argv, "h", &st)) return UsageUnalias(env);
  int first = st.optind == 0 ? 1 : st.optind;
  if (first >= argc) return UsageUnalias(env);
  for (int i = first; i < argc; ++i) cmd_tables(env)->aliases.erase(argv[i]);
  return 0;
}

int CommandEcho(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool to_err = false, newline = true, append = false;
  const char* file = nullptr;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "ha2no:")) != -1) {
    switch (c) {
      case '2': to_err = true; break;
      case 'n': newline = false; break;
      case 'a': append = true; break;
      case 'o': file = st.optarg; break;
      default: return UsageEcho(env);
    }
  }
  int first = st.optind == 0 ? 1 : st.optind;
  if (file == nullptr) {
    // Through the OStream so that indentation applies.
    for (int i = first; i < argc; ++i) {
      if (to_err) ERR(env, "%s ", argv[i]);
      else OUT(env, "%s ", argv[i]);
    }
    if (newline) {
      if (to_err) ERR(env, "\n");
      else OUT(env, "\n");
    }
    return 0;
  }
  // Through the checked writer: a write that fails (a full disk) is
  // reported and fails the command; without -a the file is replaced whole
  // or kept as it was.
  OutFileScope out(append ? OutFile_try_open_append(env, file) : OutFile_try_open(env, file));
  if (out.get() == nullptr) {
    ERR(env, "echo: unable to open file %s for writing.\n", file);
    ErrorMgr_rpterr(ErrorMgr_of(env), "echo: an error occured");
  }
  for (int i = first; i < argc; ++i) fprintf(out.stream(), "%s ", argv[i]);
  if (newline) fprintf(out.stream(), "\n");
  out.commit_or_leave(env);
  return 0;
}

int CommandHelp(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool hidden = false, no_pager = false;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "hap")) != -1) {
    switch (c) {
      case 'a': hidden = true; break;
      case 'p': no_pager = true; break;
      default: return UsageHelp(env);
    }
  }
  int first = st.optind == 0 ? 1 : st.optind;
  CmdTables* t = cmd_tables(env);
  if (argc - first == 0) {
    bool in_second_column = false;
    for (const auto& [name, descr] : t->commands) {
      if ((name[0] == '_') != hidden) continue;
      // A long name takes a line of its own: end a half-filled line first.
      if (name.size() >= 35 && in_second_column) OUT(env, "\n");
      OUT(env, "%-35s", name.c_str());
      if (name.size() >= 35 || in_second_column) {
        OUT(env, "\n");
        in_second_column = false;
      } else {
        in_second_column = true;
      }
    }
    if (in_second_column) OUT(env, "\n");
    return 0;
  }
  if (argc - first != 1) return UsageHelp(env);
  std::string name = argv[first];
  auto alias = t->aliases.find(name);
  if (alias != t->aliases.end() && !alias->second.words.empty()) name = alias->second.words[0];
  const char* text = cmd_help_get(env, name.c_str());
  if (text == nullptr) {
    ERR(env, "Unfound help for command: %s.\n", name.c_str());
    return 1;
  }
  if (no_pager) {
    OUT(env, "%s\n", text);
    return 0;
  }
  FILE* pipe = CmdOpenPipe(env);
  if (pipe == nullptr) {
    ERR(env, "Use option -p to disable the use of pager.\n");
    return 1;
  }
  fprintf(pipe, "%s\n", text);
  CmdClosePipe(pipe);
  return 0;
}

int CommandQuit(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  int c = Utils_getopt(&st, argc, argv, "hsx");
  int code = -1;
  if (c == 's') code = -2;
  else if (c == 'x') code = -4;
  else if (c != -1) return UsageQuit(env);
  // Later options are only checked; the first one decides.
  while (c != -1 && (c = Utils_getopt(&st, argc, argv, "hsx")) != -1) {
    if (c == 'h' || c == '?') return UsageQuit(env);
  }
  int first = st.optind == 0 ? 1 : st.optind;
  if (first < argc) return UsageQuit(env);
  return code;
}

bool positive_number(const char* s, int* n) {
  if (s == nullptr || *s == '\0') return false;
  // The value saturates at INT_MAX: a count beyond any history means all.
  int v = 0;
  for (const char* p = s; *p != '\0'; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    const int d = *p - '0';
    v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
  }
  *n = v;
  return *n > 0;
}

int CommandHistory(TarvoEnv_ptr env, int argc, char** argv) {
  int num = 30;
  bool numbers = true;
  if (argc > 3) return UsageHistory(env);
  if (argc >= 2 && !positive_number(argv[1], &num)) return UsageHistory(env);
  if (argc == 3) {
    int second;
    if (strcmp(argv[2], "-h") == 0) numbers = false;
    else if (positive_number(argv[2], &second)) num = second;
    else return UsageHistory(env);
  }
  const std::vector<std::string>& h = cmd_tables(env)->history;
  size_t start = h.size() > static_cast<size_t>(num) ? h.size() - num : 0;
  for (size_t i = start; i < h.size(); ++i) {
    if (numbers) OUT(env, "%d\t", static_cast<int>(i + 1));
    OUT(env, "%s\n", h[i].c_str());
  }
  return 0;
}

int CommandWhich(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  if (!only_options(argc, argv, "h", &st)) return UsageWhich(env);
  int first = st.optind == 0 ? 1 : st.optind;
  if (argc - first != 1) return UsageWhich(env);
  char* real = nullptr;
  FILE* fp = Cmd_FileOpen(env, argv[first], "r", &real, false);
  if (fp != nullptr) {
    OUT(env, "%s\n", real);
    if (fp != stdin) fclose(fp);
  }
  MMfree(real);
  return 0;
}

int CommandTime(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  if (!only_options(argc, argv, "h", &st)) return UsageTime(env);
  if ((st.optind == 0 ? 1 : st.optind) < argc) return UsageTime(env);
  long start = static_cast<long>(reinterpret_cast<intptr_t>(TarvoEnv_get_value(env, "cmdStartTime"))) - 1;
  long total = util_cpu_time() - start;
  long previous = static_cast<long>(reinterpret_cast<intptr_t>(TarvoEnv_get_value(env, kLastTimeKey)));
  if (previous > 0) previous -= 1;  // stored plus one, like the start time
  OUT(env, "elapse: %2.2f seconds, total: %2.2f seconds\n", (total - previous) / 1000.0,
      total / 1000.0);
  TarvoEnv_set_value(env, kLastTimeKey, reinterpret_cast<void*>(static_cast<intptr_t>(total + 1)));
  return 0;
}

int CommandUsage(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  if (!only_options(argc, argv, "h", &st)) return UsageUsage(env);
  if ((st.optind == 0 ? 1 : st.optind) < argc) return UsageUsage(env);
  StreamMgr_flush_streams(streams_of(env));
  util_print_cpu_stats(StreamMgr_get_output_stream(streams_of(env)));
  return 0;
}

int CommandPrintToolCompilationMode(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  if (!only_options(argc, argv, "h", &st)) return UsagePrintToolCompilationMode(env);
  if ((st.optind == 0 ? 1 : st.optind) < argc) return UsagePrintToolCompilationMode(env);
  OUT(env, CInit_print_tool_compilation_mode() ? "Release mode\n" : "Debug mode\n");
  return 0;
}

int CommandMemoryProfile(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "f:hpu:")) != -1) {
    if (c == 'h' || c == '?') return UsageMemoryProfile(env);
  }
  ERR(env, "Command not available: Tarvo has not been ");
  ERR(env, "compiled with purify.\n");
  return 0;
}

int CommandShowHelp(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool full = false;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "fh")) != -1) {
    if (c == 'f') full = true;
    else return UsageShowHelp(env);
  }
  const std::string rule(78, '=');
  std::vector<std::string> names;
  for (const auto& [name, descr] : cmd_tables(env)->commands) names.push_back(name);
  char* lib = CInit_TarvoObtainLibrary();
  for (const std::string& name : names) {
    ERR(env, "%s\n", rule.c_str());
    if (full) {
      std::string path = std::string(lib) + "/help/" + name + "Cmd.txt";
      if (path.size() >= 1023) {
        fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
        exit(5);
      }
      FILE* f = fopen(path.c_str(), "r");
      if (f == nullptr) {
        ERR(env, "The manual for the command '%s'is not available.\n", name.c_str());
      } else {
        int ch;
        FILE* err = StreamMgr_get_error_stream(streams_of(env));
        while ((ch = fgetc(f)) != EOF) fputc(ch, err);
        fclose(f);
      }
    } else {
      ERR(env, "COMMAND = %s\n", name.c_str());
      Cmd_CommandExecute(env, (name + " -h").c_str());
    }
    ERR(env, "%s\n", rule.c_str());
  }
  MMfree(lib);
  return 0;
}

}  // namespace

namespace {

HelpTable* help_table_made(TarvoEnv_ptr env) {
  HelpTable* t = help_table(env);
  if (t == nullptr) {
    t = new HelpTable();
    TarvoEnv_set_value(env, kHelpKey, t);
  }
  return t;
}

// Takes `text` (allocated) as the text of `name`.
void help_set(HelpTable* t, const char* name, char* text) {
  auto it = t->texts.find(name);
  if (it != t->texts.end()) {
    MMfree(it->second);
    it->second = text;
  } else {
    t->texts.emplace(name, text);
  }
}

}  // namespace

void cmd_help_init(TarvoEnv_ptr env) {
  help_table_made(env);
  for (const HelpEntry& e : kHelpTexts) cmd_help_add(env, e.name, e.text);
}

const char* cmd_help_get(TarvoEnv_ptr env, const char* name) {
  HelpTable* t = help_table(env);
  if (t == nullptr) return nullptr;
  auto gen = t->generators.find(name);
  if (gen != t->generators.end()) {
    char* text = gen->second(env, name);
    if (text == nullptr) return nullptr;
    help_set(t, name, text);
  }
  auto it = t->texts.find(name);
  return it == t->texts.end() ? nullptr : it->second;
}

void cmd_help_add(TarvoEnv_ptr env, const char* name, const char* text) {
  HelpTable* t = help_table_made(env);
  t->generators.erase(name);
  help_set(t, name, util_strsav(text));
}

void cmd_help_add_generator(TarvoEnv_ptr env, const char* name, CmdHelpGenerator generator) {
  HelpTable* t = help_table_made(env);
  t->generators[name] = generator;
}

char* cmd_help_remove(TarvoEnv_ptr env, const char* name) {
  HelpTable* t = help_table(env);
  if (t == nullptr) return nullptr;
  const bool generated = t->generators.erase(name) > 0;
  auto it = t->texts.find(name);
  if (it == t->texts.end()) return generated ? util_strsav("") : nullptr;
  char* text = it->second;
  t->texts.erase(it);
  return text;
}

void Cmd_init_cmd(TarvoEnv_ptr env) {
  Cmd_CommandAdd(env, "alias", CommandAlias, 0, true);
  Cmd_CommandAdd(env, "echo", CommandEcho, 0, true);
  Cmd_CommandAdd(env, "help", CommandHelp, 0, true);
  Cmd_CommandAdd(env, "quit", CommandQuit, 0, true);
  Cmd_CommandAdd(env, "source", CommandSource, 0, true);
  Cmd_CommandAdd(env, "unalias", CommandUnalias, 0, true);
  Cmd_CommandAdd(env, "time", CommandTime, 0, true);
  Cmd_CommandAdd(env, "usage", CommandUsage, 0, true);
  Cmd_CommandAdd(env, "history", CommandHistory, 0, true);
  Cmd_CommandAdd(env, "which", CommandWhich, 0, true);
  Cmd_CommandAdd(env, "_print_tool_compilation_mode", CommandPrintToolCompilationMode, 0, true);
  Cmd_CommandAdd(env, "_memory_profile", CommandMemoryProfile, 0, true);
  Cmd_CommandAdd(env, "_show_help", CommandShowHelp, 0, true);
  cmd_help_init(env);
}

void Cmd_quit_cmd(TarvoEnv_ptr env) {
  auto* t = static_cast<HelpTable*>(TarvoEnv_remove_value(env, kHelpKey));
  if (t == nullptr) return;
  for (auto& [name, text] : t->texts) MMfree(text);
  delete t;
}
