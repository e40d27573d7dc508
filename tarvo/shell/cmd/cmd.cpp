// Command table and command executor: splitting lines into commands and
// words, alias expansion, "$" option references and the dispatcher, which
// runs each command inside a recovery point of the error manager with
// SIGINT turned into an interrupt request.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bdd/ddk.h"
#include "sat/zsat/OutOfMemory.h"
#include "sat/zsat/Zsat.h"
#include "smt/utils/terminationtest.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/SessionInputs.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmdInt.h"

volatile sig_atomic_t cmd_interrupt_request = 0;

namespace {

// The command table record holds the alias table and the history too; the
// two are also reachable under their own keys.
const char* const kTablesKey = "__cmd_cmd_table__";
const char* const kAliasKey = "__cmd_alias_table__";
const char* const kHistoryKey = "__cmd_cmd_history__";
const char* const kStartTimeKey = "cmdStartTime";

char g_shell_char = '!';
// Commands being dispatched (a script run by `source` nests its commands).
// SIGINT is handled while any command runs and ignored between commands, so
// an interrupt also reaches a long script between two of its commands.
int g_dispatch_depth = 0;
// The decision-diagram package's copy of the request, which it takes (clears)
// when it stops an operation for it.
volatile sig_atomic_t g_dd_stop_request = 0;
StreamMgr_ptr g_flush_target = nullptr;

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void sigterm(int) {
  cmd_interrupt_request = 1;
  g_dd_stop_request = 1;
  signal(SIGINT, sigterm);
}

void ignore_signal(int) {}

void FlushBuffers(int) {
  if (g_flush_target != nullptr) StreamMgr_flush_streams(g_flush_target);
  signal(SIGUSR1, FlushBuffers);
}

// Reports a pending interrupt: "Interrupt" and, for a command that is not
// reentrant, the consistency warning. Clears the request.
void report_interrupt(TarvoEnv_ptr env) {
  cmd_interrupt_request = 0;
  g_dd_stop_request = 0;
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "Interrupt\n");
  if (!opt_batch(opts) && !TarvoEnv_get_flag(env, "cmdreentrant")) {
    StreamMgr_print_error(streams,
                          "Warning: %s status may be not consistent. Use 'reset' command if "
                          "needed.\n",
                          get_pgm_name(opts));
  }
}

}  // namespace

// Ends the running command on a pending interrupt. Without a command (no
// recovery point) the request is reported here and the caller goes on.
void Cmd_unwind_interrupted(TarvoEnv_ptr env) {
  ErrorMgr_long_jmp(ErrorMgr_of(env));
  report_interrupt(env);
}

const volatile int* Cmd_interrupt_flag(void) { return &cmd_interrupt_request; }

CmdTables* cmd_tables(TarvoEnv_ptr env) {
  return static_cast<CmdTables*>(TarvoEnv_get_value(env, kTablesKey));
}

void Cmd_Init(TarvoEnv_ptr env) {
  auto* tables = new CmdTables();
  TarvoEnv_set_value(env, kTablesKey, tables);
  TarvoEnv_set_value(env, kAliasKey, &tables->aliases);
  TarvoEnv_set_value(env, kHistoryKey, &tables->history);
  TarvoEnv_set_flag(env, "cmdPurFileCreated", false);
  g_flush_target = StreamMgr_of(env);
  signal(SIGUSR1, FlushBuffers);
  // A write beyond the file-size limit fails (EFBIG) and is reported as
  // every failed write is, instead of ending the process; SIGTERM and SIGHUP
  // remove the temporary files of the outputs being written.
  signal(SIGXFSZ, SIG_IGN);
  // A write to a pipe or socket whose reader has gone fails (EPIPE) and is
  // reported as a write error; the session goes on. A handler that does
  // nothing rather than SIG_IGN: programs the shell starts get the default
  // back when they are executed.
  struct sigaction pipe_act{};
  pipe_act.sa_handler = ignore_signal;
  sigemptyset(&pipe_act.sa_mask);
  pipe_act.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &pipe_act, nullptr);
  OutFile_install_signal_cleanup();
  OutFile_set_stop_flag(&cmd_interrupt_request);
  // The solvers poll the interrupt request in their searches.
  Zsat_Set_Stop_Flag(&cmd_interrupt_request);
  Ddk_SetStopFlag(&g_dd_stop_request);
  trux::set_stop_flag(&cmd_interrupt_request);
  cmd_line_editor_init();
  TarvoEnv_set_value(env, kStartTimeKey,
                     reinterpret_cast<void*>(static_cast<intptr_t>(util_cpu_time() + 1)));
}

void Cmd_End(TarvoEnv_ptr env) {
  auto* tables = static_cast<CmdTables*>(TarvoEnv_remove_value(env, kTablesKey));
  TarvoEnv_remove_value(env, kAliasKey);
  TarvoEnv_remove_value(env, kHistoryKey);
  TarvoEnv_remove_value(env, kStartTimeKey);
  SessionInputs_quit(env);
  if (TarvoEnv_get_flag(env, "cmdPurFileCreated")) {
    StreamMgr_print_output(StreamMgr_of(env), "Purify has created a temporary file. The file");
    StreamMgr_print_output(StreamMgr_of(env), " must be deleted.\n");
  }
  if (tables == nullptr) return;
  for (auto& [name, descr] : tables->commands) CmdCommandFree(descr);
  delete tables;
  if (g_flush_target == StreamMgr_of(env)) g_flush_target = nullptr;
}

void Cmd_CommandAdd(TarvoEnv_ptr env, const char* name, CommandHandler fp, int changes,
                    bool reentrant) {
  CmdTables* t = cmd_tables(env);
  auto it = t->commands.find(name);
  if (it != t->commands.end()) {
    Logger_vlog(Logger_of(env), OptsHandler_of(env), 2, "warning: redefining '%s'\n", name);
    CmdCommandFree(it->second);
    t->commands.erase(it);
  }
  auto* d = static_cast<CommandDescr*>(MMalloc(sizeof(CommandDescr)));
  *d = CommandDescr{util_strsav(name), fp, changes, reentrant};
  t->commands.emplace(name, d);
}

bool Cmd_CommandRemove(TarvoEnv_ptr env, const char* name) {
  CmdTables* t = cmd_tables(env);
  auto it = t->commands.find(name);
  if (it != t->commands.end()) {
    CmdCommandFree(it->second);
    t->commands.erase(it);
  }
  return true;
}

void Cmd_CommandRemoveAllBut(TarvoEnv_ptr env, const char** keep) {
  CmdTables* t = cmd_tables(env);
  for (auto it = t->commands.begin(); it != t->commands.end();) {
    bool kept = false;
    for (const char** k = keep; *k != nullptr; ++k) kept = kept || it->first == *k;
    if (kept) {
      ++it;
    } else {
      CmdCommandFree(it->second);
      it = t->commands.erase(it);
    }
  }
}

bool Cmd_CommandDefined(TarvoEnv_ptr env, const char* name) {
  return Cmd_CommandGet(env, name) != nullptr;
}

CommandDescr* Cmd_CommandGet(TarvoEnv_ptr env, const char* name) {
  CmdTables* t = cmd_tables(env);
  auto it = t->commands.find(name);
  return it == t->commands.end() ? nullptr : it->second;
}

CommandDescr* CmdCommandCopy(const CommandDescr* descr) {
  auto* d = static_cast<CommandDescr*>(MMalloc(sizeof(CommandDescr)));
  *d = CommandDescr{util_strsav(descr->name), descr->command_fp, descr->changes,
                    descr->reentrant};
  return d;
}

void CmdCommandFree(CommandDescr* descr) {
  MMfree(descr->name);
  MMfree(descr);
}

void CmdFreeArgv(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr) MMfree(argv[i]);
  }
  MMfree(argv);
}

int Cmd_command_not_available(TarvoEnv_ptr env, int, char** argv) {
  StreamMgr_print_error(StreamMgr_of(env), "Error: command %s is currently disabled\n", argv[0]);
  return 1;
}

const char* split_line(TarvoEnv_ptr env, const char* text, std::vector<std::string>* words) {
  words->clear();
  const char* p = text;
  for (;;) {
    while (is_white(*p)) ++p;
    if (*p == '\0') return p;
    if (*p == ';') return p + 1;
    if (*p == '#') return p + strlen(p);

    // Scanning pass: find the end of the word and which quotes toggle.
    const char* start = p;
    bool single = false, dbl = false;
    std::vector<bool> dropped;
    while (*p != '\0') {
      char c = *p;
      bool drop = false;
      if (!single && !dbl && (c == ';' || c == '#' || is_white(c))) break;
      if (c == '\'') {
        if (!dbl && !(!single && p > start && p[-1] == 'f')) {
          single = !single;
          drop = true;
        }
      } else if (c == '"') {
        if (!single) {
          dbl = !dbl;
          drop = true;
        }
      }
      dropped.push_back(drop);
      ++p;
    }
    if (*p == '\0' && (single || dbl)) {
      StreamMgr_print_error(StreamMgr_of(env), "ignoring unbalanced quote ...\n");
    }

    // Copy pass: drop the toggling quotes, squeeze white space in quotes.
    std::string word;
    bool prev_white = false;
    for (const char* q = start; q < p; ++q) {
      if (dropped[q - start]) continue;
      if (is_white(*q)) {
        if (!word.empty() && !prev_white) word += ' ';
        prev_white = true;
        continue;
      }
      prev_white = false;
      word += *q;
    }
    words->push_back(std::move(word));
  }
}

int apply_alias(TarvoEnv_ptr env, std::vector<std::string>* words, int* counter) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (*counter > 19) {
    StreamMgr_print_error(streams, "error -- alias loop\n");
    return 1;
  }
  CmdTables* t = cmd_tables(env);
  while (!words->empty()) {
    auto it = t->aliases.find((*words)[0]);
    if (it == t->aliases.end()) return 0;
    const CmdAlias alias = it->second;  // a nested command may redefine it
    const bool differs = alias.words.empty() || alias.words[0] != alias.name;

    // The expansion is counted before its words are expanded: an alias word
    // holding ";" expands the commands before it at once, and an alias that
    // names itself there ("a;a") must meet the limit on that path too.
    ++*counter;
    if (*counter > 19) {
      StreamMgr_print_error(streams, "error -- alias loop\n");
      return 1;
    }

    std::vector<std::string> rest(words->begin() + 1, words->end());
    std::vector<std::string> expanded;
    bool substituted = false;
    for (const std::string& aw : alias.words) {
      bool changed = false;
      char* sub = CmdHistorySubstitution(env, aw.c_str(), &changed);
      if (sub == nullptr) {
        words->assign(expanded.begin(), expanded.end());
        return 1;
      }
      substituted = substituted || changed;
      std::string line(sub);
      free(sub);
      std::vector<std::string> cmd;
      const char* after = split_line(env, line.c_str(), &cmd);
      while (*after != '\0') {
        // The alias word held ";": run each command before the last at once.
        if (apply_alias(env, &cmd, counter) != 0) return 1;
        if (com_dispatch(env, cmd) != 0) return 1;
        after = split_line(env, after, &cmd);
      }
      expanded.insert(expanded.end(), cmd.begin(), cmd.end());
    }
    if (!substituted) expanded.insert(expanded.end(), rest.begin(), rest.end());
    *words = std::move(expanded);
    if (words->empty() || !differs) return 0;
  }
  return 0;
}

namespace {

// `active` holds the options whose values are being interpolated: a
// reference back to one of them (an option whose value names itself,
// directly or through others) is left as it stands instead of recursing
// without end.
std::string interpolate(TarvoEnv_ptr env, const std::string& word,
                        std::vector<std::string>* active) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    if (word[i] != '$') {
      out += word[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < word.size() && word[end] != '/' && word[end] != ':') {
      if (word[end] == '$') {
        StreamMgr_print_error(StreamMgr_of(env),
                              "Cannot have nested $ signs, not found termination\n");
        return out + word.substr(i);
      }
      ++end;
    }
    std::string name = word.substr(i + 1, end - i - 1);
    // An option whose value names itself ("set foo $foo") would otherwise
    // be interpolated without end.
    if (name.empty()) {
      // a lone "$" is dropped
    } else if (OptsHandler_is_option_registered(opts, name.c_str()) &&
               std::find(active->begin(), active->end(), name) == active->end()) {
      char* value = OptsHandler_get_string_representation_option_value(opts, name.c_str());
      std::string v(value);
      free(value);
      if (v.find('$') != std::string::npos) {
        active->push_back(name);
        v = interpolate(env, v, active);
        active->pop_back();
      }
      out += v;
    } else {
      out += word.substr(i, end - i);
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string variableInterpolationRecur(TarvoEnv_ptr env, const std::string& word) {
  std::vector<std::string> active;
  return interpolate(env, word, &active);
}

int com_dispatch(TarvoEnv_ptr env, std::vector<std::string>& words) {
  if (words.empty()) return 0;
  OptsHandler_ptr opts = OptsHandler_of(env);
  CommandDescr* descr = Cmd_CommandGet(env, words[0].c_str());
  if (descr == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "unknown command '%s'\n", words[0].c_str());
    return 1;
  }
  const bool batch = opt_batch(opts);
  if (!batch) {
    if (g_dispatch_depth == 0) {
      cmd_interrupt_request = 0;
      g_dd_stop_request = 0;
    }
    signal(SIGINT, sigterm);
  }
  ++g_dispatch_depth;

  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int code = 1;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  bool completed = false;
  try {
    completed = ErrorMgr_protect(errors, [&] {
      TarvoEnv_set_flag(env, "cmdreentrant", descr->reentrant);
      code = descr->command_fp(env, static_cast<int>(words.size()), argv.data());
      TarvoEnv_set_flag(env, "cmdreentrant", true);
      if (code == 0 && !TarvoEnv_get_flag(env, "cmdautoexec") &&
          OptsHandler_is_option_registered(opts, "autoexec")) {
        char* line = OptsHandler_get_string_representation_option_value(opts, "autoexec");
        TarvoEnv_set_flag(env, "cmdautoexec", true);
        code = Cmd_CommandExecute(env, line);
        TarvoEnv_set_flag(env, "cmdautoexec", false);
        free(line);
      }
    });
  } catch (const std::bad_alloc&) {
    // Memory exhausted in an engine that reports it by an exception ends
    // the process as exhaustion in the allocators does: the report and
    // status 1.
    MMoutOfMemory(MMfailed_request);
  } catch (const Zsat::OutOfMemoryException& e) {
    MMoutOfMemory(e.bytes);
  }
  --g_dispatch_depth;
  // Output files an unwound command left open are not written.
  if (g_dispatch_depth == 0) CmdDiscardOpenFiles();
  // The request stays set until the outermost command ends, so that a
  // recovery point inside the command cannot swallow it: every later poll
  // unwinds again.
  // An interrupted command fails; a code that ends the loop (a script that
  // failed by the interrupt while on_failure_script_quits is set) stays.
  if (cmd_interrupt_request) {
    if (g_dispatch_depth == 0) report_interrupt(env);
    if (code >= 0) code = 1;
  }
  if (!completed) code = 1;
  if (!batch) signal(SIGINT, g_dispatch_depth == 0 ? SIG_IGN : sigterm);
  return code;
}

int Cmd_CommandExecute(TarvoEnv_ptr env, const char* line) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!opt_batch(opts) && g_dispatch_depth == 0) signal(SIGINT, SIG_IGN);
  const char* p = line;
  int code = 0;
  for (;;) {
    while (is_white(*p)) ++p;
    if (OptsHandler_is_option_registered(opts, "shell_char")) {
      const char* sc = OptsHandler_get_string_option_value(opts, "shell_char");
      if (sc != nullptr && *sc != '\0') g_shell_char = sc[0];
    }
    if (*p != '\0' && *p == g_shell_char) {
      StreamMgr_flush_streams(StreamMgr_of(env));
      int status = system(p + 1);
      // A failure to start the shell must not look like a loop-ending code.
      return status < 0 ? 1 : status;
    }
    std::vector<std::string> words;
    const char* rest = split_line(env, p, &words);
    int counter = 0;
    if (apply_alias(env, &words, &counter) != 0) return 1;
    for (std::string& w : words) {
      if (w.find('$') != std::string::npos) w = variableInterpolationRecur(env, w);
    }
    code = com_dispatch(env, words);
    if (code != 0 || *rest == '\0') return code;
    p = rest;
  }
}

int Cmd_SecureCommandExecute(TarvoEnv_ptr env, const char* line) {
  int code = 1;
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { code = Cmd_CommandExecute(env, line); })) {
    return 1;
  }
  return code;
}
