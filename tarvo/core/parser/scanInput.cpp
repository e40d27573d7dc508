// The scanners' shared input: direct and pre-processed opening, closing on
// every path, the guarded parse run, refills and line directives. See
// scanInput.h for the life of one input and the pre-processor chain.
#include "tarvo/core/parser/scanInput.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/cinitPreprocessors.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

ErrorMgr_ptr errors(TarvoEnv_ptr env) { return ErrorMgr_of(env); }

// A text quoted for the shell: inside single quotes nothing is special, and
// a single quote is written as '\''. A model path is passed this way, not
// as it stands: a path such as "a b;x.lumo" would otherwise be split or run
// as a second command.
std::string shell_quote(const std::string& s)
{
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

bool readable(const std::string& path)
{
  if (ScanInput_is_directory(path.c_str())) return false;
  FILE* f = Utils_fopen_read(path.c_str());
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

void log_line(const ScanInput* in, TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  if (in->rules.log != nullptr) in->rules.log(env, fmt, arg);
  else StreamMgr_print_error(StreamMgr_of(env), fmt, arg);
}

void log_calling(const ScanInput* in, TarvoEnv_ptr env, const std::string& name)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 1)) log_line(in, env, "Calling %s preprocessor\n", name.c_str());
}

void log_invoking(const ScanInput* in, TarvoEnv_ptr env, const std::string& cmd)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) log_line(in, env, "\nInvoking the command: '%s'...\n", cmd.c_str());
}

void check_readable(const ScanInput* in, TarvoEnv_ptr env, const std::string& path)
{
  if (!readable(path)) ErrorMgr_rpterr(errors(env), in->rules.cannot_open, path.c_str());
}

// The command of a stage: the pre-processor's command line and the file it
// reads, or " -" for standard input.
std::string stage_command(const ScanInput* in, TarvoEnv_ptr env, const std::string& name)
{
  const char* call = get_preprocessor_call(env, name.c_str());
  if (call == nullptr) ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());
  if (in->tmpfname1) return std::string(call) + " " + shell_quote(*in->tmpfname1);
  return std::string(call) + " -";
}

void remove_temp(TarvoEnv_ptr env, const std::string& path, const char* fmt)
{
  if (readable(path) && remove(path.c_str()) != 0) ErrorMgr_rpterr(errors(env), fmt, path.c_str());
}

void set_line(const ScanInput* in, int line)
{
  if (in->scanner.lineno != nullptr) *in->scanner.lineno = line;
}

void start_scanner(ScanInput* in, FILE* stream, YY_BUFFER_STATE* slot)
{
  *in->scanner.yyin = stream;
  *slot = in->scanner.create_buffer(stream, in->scanner.buffer_size);
  in->scanner.switch_to_buffer(*slot);
  in->scanner.restart(stream);
}

// The single-stage marker of `tmpfname2`.
const char* const kSingleStage = "x";

// Runs every stage but the last into temporary files; the last one's pipe
// becomes the scanner's input. `moved` tells whether `tmpfname1` is
// already a temporary file of the chain.
void open_chain(ScanInput* in, TarvoEnv_ptr env, const char* path, const char* list, bool* moved)
{
  std::vector<std::string> names;
  for (const char* p = list; *p != '\0';) {
    while (*p == ' ') ++p;
    const char* b = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (p > b) names.emplace_back(b, p);
  }
  if (in->rules.names_checked_first)
    for (const std::string& name : names)
      if (get_preprocessor_call(env, name.c_str()) == nullptr)
        ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());

  in->chain_active = true;
  in->tmpfname1 = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
  in->tmpfname2.clear();
  in->last_stage = nullptr;
  in->chain_buffer = nullptr;
  std::string dir;  // empty: the working directory
  if (path != nullptr) {
    const char* slash = strrchr(path, '/');
    if (slash != nullptr) dir.assign(path, (size_t)(slash - path + 1));
  }
  if (names.size() == 1) in->tmpfname2 = kSingleStage;
  if (names.size() > 1 && in->tmpfname1) check_readable(in, env, *in->tmpfname1);

  for (size_t i = 0; i + 1 < names.size(); ++i) {
    // An intermediate stage is announced before its name is looked up.
    log_calling(in, env, names[i]);
    std::string cmd = stage_command(in, env, names[i]);
    set_line(in, 1);
    log_invoking(in, env, cmd);
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());

    char* temp = Utils_get_temp_filename_in_dir(dir.c_str(), "TarvoXXXXXX");
    if (temp == nullptr) {
      pclose(pipe);
      ErrorMgr_rpterr(errors(env),
                      "Unable to generate unique temporary file. (Previously generated temporary file: %s)\n",
                      in->tmpfname1 ? in->tmpfname1->c_str() : "(null)");
    }
    in->tmpfname2 = temp;
    free(temp);
    const std::string temp_name = in->tmpfname2;
    FILE* out = fopen(temp_name.c_str(), "w");
    if (out == nullptr) {
      pclose(pipe);
      std::remove(temp_name.c_str());
      ErrorMgr_rpterr(errors(env), in->rules.cannot_open, temp_name.c_str());
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) fwrite(buf, 1, n, out);
    pclose(pipe);
    // A truncated output of a pre-processor must not be read as the input.
    if (!OutFile_close_checked(out)) {
      std::remove(temp_name.c_str());
      ErrorMgr_rpterr(errors(env), "cannot write %s", temp_name.c_str());
    }

    if (*moved) remove_temp(env, *in->tmpfname1, "error deleting temporary file \"%s\"");
    in->tmpfname1 = std::move(in->tmpfname2);
    in->tmpfname2.clear();
    *moved = true;
    // The next stage reads this file.
    check_readable(in, env, *in->tmpfname1);
  }

  const std::string& last = names.back();
  std::string cmd = stage_command(in, env, last);
  if (names.size() == 1 && in->tmpfname1 && in->rules.check_single_input) check_readable(in, env, *in->tmpfname1);
  log_calling(in, env, last);
  set_line(in, 1);
  log_invoking(in, env, cmd);
  in->last_stage = popen(cmd.c_str(), "r");
  if (in->last_stage == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());
  start_scanner(in, in->last_stage, &in->chain_buffer);
  set_line(in, 1);
}

// Closes the chain on an error path, reporting nothing; `temp` tells
// whether `tmpfname1` is a temporary file of the chain.
void abandon_chain(ScanInput* in, bool temp)
{
  if (!in->chain_active) return;
  if (in->chain_buffer != nullptr) in->scanner.delete_buffer(in->chain_buffer);
  if (in->last_stage != nullptr) pclose(in->last_stage);
  if (temp && in->tmpfname1) remove(in->tmpfname1->c_str());
  // A stage that failed after naming its output leaves that file behind.
  if (!in->tmpfname2.empty() && in->tmpfname2 != kSingleStage) remove(in->tmpfname2.c_str());
  *in->scanner.yyin = nullptr;
  in->chain_active = false;
  in->chain_buffer = nullptr;
  in->last_stage = nullptr;
  in->tmpfname1.reset();
  in->tmpfname2.clear();
}

}  // namespace

const char* ScanInput_pp_list(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!OptsHandler_is_option_registered(opts, "pp_list")) return nullptr;
  const char* list = OptsHandler_get_string_option_value(opts, "pp_list");
  if (list == nullptr || strspn(list, " ") == strlen(list)) return nullptr;
  return list;
}

bool ScanInput_is_directory(const char* path)
{
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void ScanInput_open_file(ScanInput* in, TarvoEnv_ptr env, const char* path)
{
  FILE* stream = stdin;
  if (path != nullptr) {
    stream = ScanInput_is_directory(path) ? nullptr : Utils_fopen_read(path);
    if (stream == nullptr) ErrorMgr_rpterr(errors(env), "cannot open input file %s", path);
  }
  start_scanner(in, stream, &in->file_buffer);
}

void ScanInput_open(ScanInput* in, TarvoEnv_ptr env, const char* path, const char* list)
{
  if (list == nullptr) {
    ScanInput_open_file(in, env, path);
    set_line(in, 1);
    return;
  }
  bool moved = false;
  try {
    open_chain(in, env, path, list, &moved);
  } catch (...) {
    abandon_chain(in, moved);
    throw;
  }
}

void ScanInput_close_file(ScanInput* in)
{
  if (in->file_buffer != nullptr) {
    in->scanner.delete_buffer(in->file_buffer);
    in->file_buffer = nullptr;
  }
  FILE* stream = *in->scanner.yyin;
  if (stream != nullptr && stream != stdin) fclose(stream);
  *in->scanner.yyin = nullptr;
}

int ScanInput_close_chain(ScanInput* in, TarvoEnv_ptr env)
{
  if (!in->chain_active) return 0;
  YY_BUFFER_STATE buffer = in->chain_buffer;
  FILE* last = in->last_stage;
  // Under the single-stage marker `tmpfname1` is the user's own file.
  const bool temp = in->tmpfname2 != kSingleStage && in->tmpfname1.has_value();
  const std::string input = in->tmpfname1.value_or("");
  in->chain_active = false;
  in->chain_buffer = nullptr;
  in->last_stage = nullptr;
  in->tmpfname1.reset();
  in->tmpfname2.clear();
  if (buffer != nullptr) in->scanner.delete_buffer(buffer);
  *in->scanner.yyin = nullptr;
  // The last temporary file goes first, then the pipe is closed; a failed
  // deletion is reported once the pipe is closed, so that no child is left
  // behind.
  const bool removed = !temp || !readable(input) || remove(input.c_str()) == 0;
  const int status = last != nullptr ? pclose(last) : 0;
  if (!removed) ErrorMgr_rpterr(errors(env), "error deleting file \"%s\"", input.c_str());
  return status;
}

int ScanInput_close(ScanInput* in, TarvoEnv_ptr env)
{
  if (in->chain_active) return ScanInput_close_chain(in, env);
  ScanInput_close_file(in);
  return 0;
}

void ScanInput_abandon(ScanInput* in)
{
  if (in->chain_active) abandon_chain(in, in->tmpfname2 != kSingleStage);
  else ScanInput_close_file(in);
}

int ScanInput_parse_guarded(TarvoEnv_ptr env, ScanInput_Grammar grammar, const std::function<void()>& cleanup,
                            const int* report_line)
{
  ErrorMgr_ptr mgr = errors(env);
  int res = 1;
  ErrorMgr_new_long_jmp(mgr);
  try {
    res = grammar.parse();
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    grammar.release_stack();
    const int line = report_line != nullptr ? *report_line : tarvo_yylineno;
    cleanup();
    tarvo_yylineno = line;
    ErrorMgr_rpterr(mgr, "Parser error");
  } catch (...) {
    ErrorMgr_cancel_long_jmp(mgr);
    grammar.release_stack();
    cleanup();
    throw;
  }
  return res;
}

int ScanInput_parse(ScanInput_Grammar grammar, const std::function<void()>& cleanup)
{
  try {
    return grammar.parse();
  } catch (...) {
    grammar.release_stack();
    cleanup();
    throw;
  }
}

ScanInput_InputName::ScanInput_InputName(OptsHandler_ptr opts, const char* name, bool keep_set) : opts_(opts)
{
  const char* cur = get_input_file(opts_);
  was_set_ = cur != nullptr;
  if (was_set_) saved_ = cur;
  if (name != nullptr && !(keep_set && was_set_)) set_input_file(opts_, name);
}

ScanInput_InputName::~ScanInput_InputName() { restore(); }

void ScanInput_InputName::restore()
{
  if (restored_) return;
  restored_ = true;
  if (was_set_) set_input_file(opts_, saved_.c_str());
  else reset_input_file(opts_);
}

size_t ScanInput_read(FILE* in, char* buf, size_t max, ScanInput_Unit unit, int* error)
{
  *error = 0;
  if (in == nullptr) return 0;
  if (unit == ScanInput_Unit::block) {
    size_t n;
    errno = 0;
    while ((n = fread(buf, 1, max, in)) == 0 && ferror(in)) {
      const int code = errno;
      clearerr(in);
      if (code != EINTR) {
        *error = code != 0 ? code : EIO;
        return 0;
      }
      errno = 0;
    }
    return n;
  }
  if (unit == ScanInput_Unit::word && max > 8192) max = 8192;
  size_t n = 0;
  while (n < max) {
    errno = 0;
    int c = getc(in);
    if (c == EOF) {
      // A read error (a directory given as input, a device that fails) is
      // an ordinary reading error: the read fails, the shell goes on.
      if (ferror(in)) {
        const int code = errno;
        clearerr(in);
        *error = code != 0 ? code : EIO;
        return 0;
      }
      break;
    }
    buf[n++] = (char)c;
    if (c == '\n') break;
    if (unit == ScanInput_Unit::word && (c == ' ' || c == '\t' || c == '\r' || c == '\f')) break;
  }
  return n;
}

size_t ScanInput_refill(FILE* in, char* buf, size_t max, size_t pending, ScanInput_Unit unit, int* error)
{
  // Below this a refill under a token costs at most a short copy per unit.
  constexpr size_t kLongToken = 64;
  size_t n = ScanInput_read(in, buf, max, unit, error);
  if (n == 0 || pending < kLongToken || isatty(fileno(in))) return n;
  while (n < pending && n < max) {
    const size_t more = ScanInput_read(in, buf + n, max - n, unit, error);
    if (more == 0) {
      // The end of the input, or a read error: what was read before it is
      // delivered, and the next refill meets the failing read again.
      *error = 0;
      break;
    }
    n += more;
  }
  return n;
}

char* ScanInput_drop_read_text(char* text, int leng, char* next)
{
  char* start = next - 1 - leng;
  if (start <= text) return text;
  memmove(start, text, (size_t)leng);
  return start;
}

bool ScanInput_directive_line(const char* text, int* line)
{
  errno = 0;
  const long value = strtol(text + 2, nullptr, 10);
  if (errno == ERANGE || value > INT_MAX / 2) return false;
  *line = (int)value;
  return true;
}
