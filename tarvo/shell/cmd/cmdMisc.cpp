// Line input (through the line editor on a terminal), history substitution,
// rc files, file search and output redirection for commands.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <editline/readline.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/SessionInputs.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmdInt.h"

namespace {

FILE* g_history_file = nullptr;
TarvoEnv_ptr g_history_owner = nullptr;
TarvoEnv_ptr g_completion_env = nullptr;

char* command_completion_generator(const char* text, int state) {
  static size_t index = 0;
  if (state == 0) index = 0;
  if (g_completion_env == nullptr) return nullptr;
  CmdTables* t = cmd_tables(g_completion_env);
  size_t len = strlen(text);
  size_t k = 0;
  for (const auto& [name, descr] : t->commands) {
    if (name.compare(0, len, text) != 0) continue;
    if (k++ == index) {
      ++index;
      return strdup(name.c_str());
    }
  }
  return nullptr;
}

char** command_completion(const char* text, int start, int) {
  if (start != 0) return nullptr;
  return rl_completion_matches(text, command_completion_generator);
}

bool is_word_sep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ';'; }

std::string trim_blanks(const char* s) {
  const char* b = s;
  while (*b == ' ' || *b == '\t') ++b;
  const char* e = b + strlen(b);
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  return std::string(b, e);
}

// Words of a history entry: [start, end) positions; at most `limit` of
// them, the first ones.
std::vector<std::pair<size_t, size_t>> words_of(const std::string& s, size_t limit = SIZE_MAX) {
  std::vector<std::pair<size_t, size_t>> w;
  size_t i = 0;
  while (i < s.size() && w.size() < limit) {
    while (i < s.size() && is_word_sep(s[i])) ++i;
    if (i >= s.size()) break;
    size_t b = i;
    while (i < s.size() && !is_word_sep(s[i])) ++i;
    w.emplace_back(b, i);
  }
  return w;
}

// Reads the digits at *s (none gives 0) and moves past them. The value
// saturates at INT_MAX, so an absurdly large event or word number is simply
// out of range instead of wrapping to a negative index.
int read_count(const char** s) {
  int n = 0;
  for (; isdigit(static_cast<unsigned char>(**s)); ++*s) {
    const int d = **s - '0';
    n = n > (INT_MAX - d) / 10 ? INT_MAX : n * 10 + d;
  }
  return n;
}

}  // namespace

void cmd_line_editor_init(void) {
  rl_readline_name = "Tarvo";
  rl_attempted_completion_function = command_completion;
  rl_completion_type = 33;
}

void cmd_set_completion_env(TarvoEnv_ptr env) { g_completion_env = env; }

void Cmd_history_file_set(FILE* file, TarvoEnv_ptr owner) {
  if (g_history_file != nullptr && g_history_file != file) fclose(g_history_file);
  g_history_file = file;
  g_history_owner = file != nullptr ? owner : nullptr;
}
FILE* Cmd_history_file_get(void) { return g_history_file; }
void Cmd_history_file_forget(TarvoEnv_ptr env) {
  if (g_history_owner != nullptr && g_history_owner != env) return;
  g_history_file = nullptr;
  g_history_owner = nullptr;
}
void Cmd_history_file_close(TarvoEnv_ptr env) {
  if (g_history_owner != nullptr && g_history_owner != env) return;
  if (g_history_file != nullptr) fclose(g_history_file);
  g_history_file = nullptr;
  g_history_owner = nullptr;
}

char cmd_history_char(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (OptsHandler_is_option_registered(opts, "history_char")) {
    const char* v = OptsHandler_get_string_option_value(opts, "history_char");
    if (v != nullptr && *v != '\0') {
      TarvoEnv_set_value(env, "cmdhistchr",
                         reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<unsigned char>(v[0]))));
    }
  }
  return cmd_stored_history_char(env);
}

// The character the last substitution used: the prompt shows the next event
// number in its place.
char cmd_stored_history_char(TarvoEnv_ptr env) {
  auto c = reinterpret_cast<intptr_t>(TarvoEnv_get_value(env, "cmdhistchr"));
  return c != 0 ? static_cast<char>(c) : '%';
}

namespace {

// While it lives, a SIGINT handler in place interrupts a blocked read
// (EINTR) instead of restarting it.
class InterruptibleRead {
 public:
  InterruptibleRead() {
    struct sigaction current{};
    if (sigaction(SIGINT, nullptr, &current) != 0) return;
    if (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL) return;
    if ((current.sa_flags & SA_RESTART) == 0) return;
    saved_ = current;
    current.sa_flags &= ~SA_RESTART;
    changed_ = sigaction(SIGINT, &current, nullptr) == 0;
  }
  ~InterruptibleRead() {
    if (changed_) sigaction(SIGINT, &saved_, nullptr);
  }
  InterruptibleRead(const InterruptibleRead&) = delete;
  InterruptibleRead& operator=(const InterruptibleRead&) = delete;

 private:
  struct sigaction saved_{};
  bool changed_ = false;
};

}  // namespace

char* CmdFgetsFilec(TarvoEnv_ptr env, char* buf, int size, FILE* stream, const char* prompt,
                    size_t* length) {
  if (stream == stdin && isatty(fileno(stdin))) {
    cmd_set_completion_env(env);
    // Waiting at the prompt is between commands: an interrupt is ignored.
    auto* previous = signal(SIGINT, SIG_IGN);
    char* line = nullptr;
    while ((line = readline(prompt != nullptr ? prompt : "")) == nullptr) {
      // End of input on a live terminal only prompts again; a terminal that
      // went away ends the input instead of spinning.
      if (!isatty(fileno(stdin))) break;
    }
    signal(SIGINT, previous);
    if (line == nullptr) return nullptr;
    std::string text = trim_blanks(line);
    free(line);
    if (!text.empty()) add_history(text.c_str());
    snprintf(buf, size, "%s", text.c_str());
    if (length != nullptr) *length = strlen(buf);
    return buf;
  }
  if (prompt != nullptr) {
    StreamMgr_flush_streams(StreamMgr_of(env));
    const char hc = cmd_stored_history_char(env);
    const size_t next = cmd_tables(env)->history.size() + 1;
    for (const char* p = prompt; *p != '\0'; ++p) {
      if (*p == hc) printf("%zu", next);
      else putchar(*p);
    }
    fflush(stdout);
  }
  // As fgets, but counting the characters, NUL bytes included. An
  // interrupt while the read waits (a pipe or a FIFO with no line yet) ends
  // the wait at once: the command reading the lines stops there, and the
  // line that comes next is read by whoever reads after it, instead of being
  // run inside the interrupted command and failed for it.
  InterruptibleRead interruptible;
  int n = 0;
  int c = EOF;
  while (n < size - 1 && (c = getc(stream)) != EOF) {
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (c == EOF && Cmd_interrupt_pending()) {
    clearerr(stream);
    return nullptr;
  }
  if (n == 0 && size > 1) return nullptr;
  buf[n] = '\0';
  if (length != nullptr) *length = static_cast<size_t>(n);
  return buf;
}

char* CmdHistorySubstitution(TarvoEnv_ptr env, const char* line, bool* changed) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  const std::vector<std::string>& hist = cmd_tables(env)->history;
  const char hc = cmd_history_char(env);
  const int count = static_cast<int>(hist.size());
  const std::string last = hist.empty() ? std::string() : hist.back();
  *changed = false;

  const char* p = line;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  if (*p == '\0') return util_strsav(p);

  if (*p == '^') {
    const char* second = strchr(p + 1, '^');
    std::string old_text = second != nullptr ? std::string(p + 1, second) : std::string();
    size_t at = second != nullptr ? last.find(old_text) : std::string::npos;
    if (second == nullptr || at == std::string::npos) {
      StreamMgr_print_error(streams, "Modifier failed\n");
      return nullptr;
    }
    std::string result = last;
    result.replace(at, old_text.size(), second + 1);
    *changed = true;
    return util_strsav(result.c_str());
  }

  std::string out;
  bool met = false;  // a selector or an escape was seen
  while (*p != '\0') {
    if (*p == '\\' && p[1] == hc) {
      out += hc;
      p += 2;
      met = true;
      continue;
    }
    if (*p != hc) {
      out += *p++;
      continue;
    }
    met = true;
    *changed = true;
    if (count == 0) {
      StreamMgr_print_error(streams, "Event %d not found\n", 0);
      return nullptr;
    }
    const char* s = p + 1;
    if (*s == hc) {
      out += last;
      p = s + 1;
    } else if (*s == '$') {
      // The search for the last word gives up after this many word
      // boundaries: the word where it stopped counts as the last one.
      constexpr size_t kLastWordSearchBound = 123456;
      auto w = words_of(last, kLastWordSearchBound);
      if (!w.empty()) out += last.substr(w.back().first);
      p = s + 1;
    } else if (*s == '*') {
      auto w = words_of(last);
      if (w.size() >= 2) out += last.substr(w[1].first);
      p = s + 1;
    } else if (*s == ':') {
      ++s;
      const int n = read_count(&s);
      auto w = words_of(last);
      if (n >= static_cast<int>(w.size())) {
        StreamMgr_print_error(streams, "Bad %c arg selector\n", hc);
        return nullptr;
      }
      out += last.substr(w[n].first, std::min<size_t>(127, w[n].second - w[n].first));
      p = s;
    } else if (*s == '-') {
      ++s;
      if (!isdigit(static_cast<unsigned char>(*s))) {
        StreamMgr_print_error(streams, "Event %d not found\n", count + 1);
        return nullptr;
      }
      const int n = read_count(&s);
      if (n == 0 || n > count) {
        StreamMgr_print_error(streams, "Event %d not found\n", count - n + 1);
        return nullptr;
      }
      out += hist[count - n];
      p = s;
    } else if (isdigit(static_cast<unsigned char>(*s))) {
      const int n = read_count(&s);
      if (n == 0 || n > count) {
        StreamMgr_print_error(streams, "Event %d not found\n", n);
        return nullptr;
      }
      out += hist[n - 1];
      p = s;
    } else {
      const char* e = s;
      while (*e != '\0' && !is_word_sep(*e)) ++e;
      std::string prefix(s, e);
      int found = -1;
      for (int i = count - 1; i >= 0; --i) {
        if (hist[i].compare(0, prefix.size(), prefix) == 0) {
          found = i;
          break;
        }
      }
      if (found < 0) {
        StreamMgr_print_error(streams, "Event not found: %s\n", prefix.c_str());
        return nullptr;
      }
      out += hist[found];
      p = e;
    }
    if (out.size() > 65535) {
      StreamMgr_print_error(streams, "Line too long after history substitution\n");
      return nullptr;
    }
  }
  (void)met;  // without selectors or escapes, out is the line as it was after step 1
  return util_strsav(out.c_str());
}

// True when none of the rc files could be sourced (every source run
// failed); the start-up does not use it.
bool Cmd_Misc_TarvorcSource(TarvoEnv_ptr env) {
  const char* rc = TarvoCore_get_tool_rc_file_name();
  char* lib = CInit_TarvoObtainLibrary();
  bool none = true;
  auto run = [&](const std::string& line) { none = Cmd_CommandExecute(env, line.c_str()) != 0 && none; };
  // The rc files are the user's own: no command of the session writes over
  // them.
  const std::string master = std::string(lib) + "/master" + rc;
  SessionInputs_add_rc_file(env, master.c_str());
  free(lib);
  run("source -s " + master);

  std::string home_rc = std::string("~/") + rc;
  char* home_path = util_tilde_expand(home_rc.c_str());
  const bool home_exists = Utils_file_exists(home_path);
  const bool cwd_exists = Utils_file_exists(rc);
  if (home_exists) SessionInputs_add_rc_file(env, home_path);
  if (cwd_exists) SessionInputs_add_rc_file(env, rc);
  if (home_exists) {
    const bool same = cwd_exists && Utils_files_are_the_same(home_path, rc);
    run("source -s " + home_rc);
    if (!same && cwd_exists) run(std::string("source -s ") + rc);
  } else if (cwd_exists) {
    run(std::string("source -s ") + rc);
  }
  free(home_path);
  return none;
}

char* util_file_search(const char* name, const char* path, const char* mode) {
  std::string list = (path == nullptr || *path == '\0') ? std::string(".") : std::string(path);
  int how = F_OK;
  if (strcmp(mode, "r") == 0) how = R_OK;
  else if (strcmp(mode, "w") == 0) how = W_OK;
  else if (strcmp(mode, "x") == 0) how = X_OK;
  size_t start = 0;
  for (;;) {
    size_t colon = list.find(':', start);
    std::string entry = list.substr(start, colon == std::string::npos ? std::string::npos
                                                                      : colon - start);
    std::string candidate = entry == "." ? std::string(name) : entry + "/" + name;
    char* expanded = util_tilde_expand(candidate.c_str());
    if (access(expanded, how) == 0) return expanded;
    MMfree(expanded);
    if (colon == std::string::npos) return nullptr;
    start = colon + 1;
  }
}

char* util_path_search(const char* name) { return util_file_search(name, getenv("PATH"), "x"); }

FILE* Cmd_FileOpen(TarvoEnv_ptr env, const char* name, const char* mode, char** used_name,
                   bool silent) {
  char* real = nullptr;
  FILE* f = nullptr;
  if (strcmp(name, "-") == 0) {
    if (strcmp(mode, "w") == 0) {
      real = util_strsav("stdout");
      f = stdout;
    } else {
      real = util_strsav("stdin");
      f = stdin;
    }
  } else {
    OptsHandler_ptr opts = OptsHandler_of(env);
    if (strcmp(mode, "r") == 0 && OptsHandler_is_option_registered(opts, "open_path")) {
      const char* path = OptsHandler_get_string_option_value(opts, "open_path");
      if (path != nullptr && *path != '\0') {
        char* lib = CInit_TarvoObtainLibrary();
        std::string list = std::string(path) + ":" + lib;
        free(lib);
        real = util_file_search(name, list.c_str(), "r");
      }
    }
    if (real == nullptr) real = util_tilde_expand(name);
    f = strcmp(mode, "r") == 0 ? Utils_fopen_read(real) : fopen(real, mode);
    // A directory opens for reading but reads as nothing: refuse it as the
    // system refuses to open it for writing.
    struct stat st;
    if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
      fclose(f);
      f = nullptr;
      errno = EISDIR;
    }
    // An open that an interrupt ended is reported as the interrupt only.
    if (f == nullptr && !silent && !Cmd_interrupt_pending()) perror(real);
  }
  if (used_name != nullptr) *used_name = real;
  else MMfree(real);
  return f;
}

FILE* CmdOpenPipe(TarvoEnv_ptr env) {
  const char* pager = getenv("PAGER");
  FILE* pipe = popen(pager != nullptr ? pager : "more", "w");
  if (pipe == nullptr) {
    if (pager != nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "Unable to open pipe with \"%s\".\n", pager);
    } else {
      StreamMgr_print_error(StreamMgr_of(env), "Unable to open pipe with \"more\".\n");
    }
  }
  return pipe;
}

void CmdClosePipe(FILE* pipe) { pclose(pipe); }

namespace {

// The files CmdOpenFile handed out and CmdCloseFile has not closed yet.
std::map<FILE*, OutFile_ptr>& open_files() {
  static std::map<FILE*, OutFile_ptr> files;
  return files;
}

}  // namespace

FILE* CmdOpenFile(TarvoEnv_ptr env, const char* name) {
  if (name == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "CmdOpenFile: file name is NULL\n");
    return nullptr;
  }
  // Through the checked writer: the file is replaced once it is written
  // whole (CmdCloseFile), and a failed write is reported.
  OutFile_ptr out = OutFile_try_open(env, name);
  if (out == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to open file \"%s\".\n", name);
    return nullptr;
  }
  open_files()[OutFile_stream(out)] = out;
  return OutFile_stream(out);
}

bool CmdCloseFile(FILE* file) {
  auto it = open_files().find(file);
  if (it == open_files().end()) return OutFile_close_checked(file);
  OutFile_ptr out = it->second;
  open_files().erase(it);
  return OutFile_commit(out);
}

void CmdDiscardOpenFiles(void) {
  for (auto& [file, out] : open_files()) OutFile_discard(out);
  open_files().clear();
}

int Cmd_Misc_open_pipe_or_file(TarvoEnv_ptr env, const char* name, FILE** out) {
  *out = name != nullptr ? CmdOpenFile(env, name) : CmdOpenPipe(env);
  if (*out == nullptr) return 0;
  StreamMgr_set_output_stream(StreamMgr_of(env), *out);
  return 5;
}

int Cmd_Misc_set_global_out_stream(TarvoEnv_ptr env, const char* name, FILE** previous) {
  FILE* f = name != nullptr ? CmdOpenFile(env, name) : CmdOpenPipe(env);
  if (f == nullptr) {
    *previous = nullptr;
    return 1;
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  *previous = StreamMgr_reset_output_stream(streams);
  StreamMgr_set_output_stream(streams, f);
  return 0;
}

void Cmd_Misc_restore_global_out_stream(TarvoEnv_ptr env, bool is_file, FILE* previous) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* current = StreamMgr_reset_output_stream(streams);
  if (current != nullptr) {
    if (is_file) CmdCloseFile(current);
    else CmdClosePipe(current);
  }
  StreamMgr_set_output_stream(streams, previous);
}
