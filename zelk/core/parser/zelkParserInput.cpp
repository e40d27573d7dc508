// The readers of the contract language: specification and parameter files
// (directly or through a chain of external pre-processors) and texts given
// on the command line. Each reader resets the scanner and the parser state,
// runs the grammar and closes what it opened on every path, errors included.
//
// Pre-processor chain for pp_list = "p1 p2 ... pn": every stage but the last
// writes its output to a temporary file "TarvoXXXXXX" beside the input (at
// most one such file exists at a time); the last stage is read straight from
// its pipe. The user's file is never deleted. File names reach the shell
// single-quoted, so no name can change the command that runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/parser/zelkGrammar.hpp"
#include "zelk/core/parser/zelkParserInt.h"

node_ptr zelk_parsed = nullptr;
TarvoEnv_ptr __zelk_parser_env__ = nullptr;

namespace {

// The scanner buffer of a file read without pre-processors.
YY_BUFFER_STATE zelk_yy_current_buffer = nullptr;

// The pre-processor chain, alive from its opening to its closing.
struct Chain {
  bool active = false;
  std::string tmpfname1;          // the file the next stage reads
  bool has_tmpfname1 = false;
  bool tmpfname1_is_temp = false;  // a file of the chain, not the user's
  FILE* last_stage = nullptr;      // pipe of the last stage
  YY_BUFFER_STATE buffer = nullptr;
};
Chain g_chain;

ErrorMgr_ptr errors(TarvoEnv_ptr env) { return ErrorMgr_of(env); }

const char* pp_list(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!OptsHandler_is_option_registered(opts, "pp_list")) return nullptr;
  const char* list = OptsHandler_get_string_option_value(opts, "pp_list");
  if (list == nullptr || strspn(list, " ") == strlen(list)) return nullptr;
  return list;
}

// A text quoted for the shell: inside single quotes nothing is special, and
// a single quote is written as '\''.
std::string shell_quote(const std::string& s)
{
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

bool is_directory(const char* path)
{
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool readable(const std::string& path)
{
  if (is_directory(path.c_str())) return false;
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// Progress of the chain goes to the contract logger when there is one.
void log_line(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  auto* logger = TarvoEnv_has_value(env, "ezelklogger") ? (Logger_ptr)TarvoEnv_get_value(env, "ezelklogger")
                                                          : nullptr;
  if (logger != nullptr) Logger_log(logger, fmt, arg);
  else StreamMgr_print_error(StreamMgr_of(env), fmt, arg);
}

void log_stage(TarvoEnv_ptr env, const std::string& name, const std::string& cmd)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 1)) log_line(env, "Calling %s preprocessor\n", name.c_str());
  if (opt_verbose_level_gt(opts, 2)) log_line(env, "\nInvoking the command: '%s'...\n", cmd.c_str());
}

std::string stage_command(TarvoEnv_ptr env, const std::string& name)
{
  const char* call = get_preprocessor_call(env, name.c_str());
  if (call == nullptr) ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());
  if (g_chain.has_tmpfname1) return std::string(call) + " " + shell_quote(g_chain.tmpfname1);
  return std::string(call) + " -";
}

void remove_temp(TarvoEnv_ptr env, const std::string& path, const char* fmt)
{
  if (readable(path) && remove(path.c_str()) != 0) ErrorMgr_rpterr(errors(env), fmt, path.c_str());
}

// Runs every stage but the last into temporary files; the last one's pipe
// becomes the scanner's input.
void zelk_parser_open_input_pp(TarvoEnv_ptr env, const char* path, const char* list)
{
  std::vector<std::string> names;
  for (const char* p = list; *p != '\0';) {
    while (*p == ' ') ++p;
    const char* b = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (p > b) names.emplace_back(b, p);
  }
  // Unknown names stop the read before anything runs.
  for (const std::string& name : names)
    if (get_preprocessor_call(env, name.c_str()) == nullptr)
      ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());

  g_chain = Chain();
  g_chain.active = true;
  g_chain.has_tmpfname1 = path != nullptr;
  std::string dir;
  if (path != nullptr) {
    g_chain.tmpfname1 = path;
    const char* slash = strrchr(path, '/');
    if (slash != nullptr) dir.assign(path, (size_t)(slash - path + 1));
  }
  if (names.size() > 1 && g_chain.has_tmpfname1 && !readable(g_chain.tmpfname1))
    ErrorMgr_rpterr(errors(env), "cannot open %s for input", g_chain.tmpfname1.c_str());

  for (size_t i = 0; i + 1 < names.size(); ++i) {
    std::string cmd = stage_command(env, names[i]);
    zelk_yylineno = 1;
    log_stage(env, names[i], cmd);
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());

    char* temp = Utils_get_temp_filename_in_dir(dir.empty() ? "." : dir.c_str(), "TarvoXXXXXX");
    if (temp == nullptr) {
      pclose(pipe);
      ErrorMgr_rpterr(errors(env),
                      "Unable to generate unique temporary file. (Previously generated temporary file: %s)\n",
                      g_chain.has_tmpfname1 ? g_chain.tmpfname1.c_str() : "(null)");
    }
    std::string temp_name = temp;
    free(temp);
    FILE* out = fopen(temp_name.c_str(), "w");
    if (out == nullptr) {
      pclose(pipe);
      ErrorMgr_rpterr(errors(env), "cannot open %s for input", temp_name.c_str());
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) fwrite(buf, 1, n, out);
    pclose(pipe);
    // A truncated output of the pre-processor must not be read as the
    // specification.
    if (!OutFile_close_checked(out)) {
      std::remove(temp_name.c_str());
      ErrorMgr_rpterr(errors(env), "cannot write %s", temp_name.c_str());
    }

    if (g_chain.tmpfname1_is_temp) remove_temp(env, g_chain.tmpfname1, "error deleting temporary file \"%s\"");
    g_chain.tmpfname1 = temp_name;
    g_chain.has_tmpfname1 = true;
    g_chain.tmpfname1_is_temp = true;
    if (i + 2 < names.size() && !readable(g_chain.tmpfname1))
      ErrorMgr_rpterr(errors(env), "cannot open %s for input", g_chain.tmpfname1.c_str());
  }

  std::string cmd = stage_command(env, names.back());
  log_stage(env, names.back(), cmd);
  g_chain.last_stage = popen(cmd.c_str(), "r");
  if (g_chain.last_stage == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());
  zelk_yyin = g_chain.last_stage;
  g_chain.buffer = zelk_yy_create_buffer(zelk_yyin, ZELK_PARSER_BUFFER_SIZE);
  zelk_yy_switch_to_buffer(g_chain.buffer);
  zelk_yyrestart(zelk_yyin);
}

// Closes the chain; the last temporary file goes. The exit status of the
// last pre-processor.
int zelk_parser_close_input_pp(TarvoEnv_ptr env)
{
  if (!g_chain.active) return 0;
  Chain chain = g_chain;
  g_chain = Chain();
  if (chain.buffer != nullptr) zelk_yy_delete_buffer(chain.buffer);
  int status = chain.last_stage != nullptr ? pclose(chain.last_stage) : 0;
  zelk_yyin = nullptr;
  if (chain.tmpfname1_is_temp) remove_temp(env, chain.tmpfname1, "error deleting file \"%s\"");
  return status;
}

// Cleans up a chain left half built or half read by an error; never reports.
void abandon_chain()
{
  if (!g_chain.active) return;
  if (g_chain.buffer != nullptr) zelk_yy_delete_buffer(g_chain.buffer);
  if (g_chain.last_stage != nullptr) pclose(g_chain.last_stage);
  if (g_chain.tmpfname1_is_temp) remove(g_chain.tmpfname1.c_str());
  zelk_yyin = nullptr;
  g_chain = Chain();
}

void zelk_parser_close_input()
{
  if (zelk_yy_current_buffer != nullptr) {
    zelk_yy_delete_buffer(zelk_yy_current_buffer);
    zelk_yy_current_buffer = nullptr;
  }
  if (zelk_yyin != nullptr && zelk_yyin != stdin) fclose(zelk_yyin);
  zelk_yyin = nullptr;
}

void start_parse(TarvoEnv_ptr env, int start_token)
{
  __zelk_parser_env__ = env;
  zelk_parsed = nullptr;
  zelk_yylineno = 1;
  zelk_start_token = start_token;
}

int read_file(TarvoEnv_ptr env, const char* path, int start_token)
{
  // Reports before the parse name no line; plain nodes get none either.
  tarvo_yylineno = 0;
  std::string expanded;
  if (path != nullptr) {
    char* e = Utils_util_tilde_expand(path);
    expanded = e != nullptr ? e : path;
    free(e);
  }
  const char* file = path != nullptr ? expanded.c_str() : nullptr;
  const char* list = pp_list(env);
  // A directory opens for reading but cannot be read: the same error as a
  // file that cannot be opened, before any pre-processor runs.
  if (file != nullptr && is_directory(file)) ErrorMgr_rpterr(errors(env), "cannot open input file %s", file);

  if (list != nullptr) {
    try {
      zelk_parser_open_input_pp(env, file, list);
    } catch (...) {
      abandon_chain();
      throw;
    }
  } else {
    FILE* in = stdin;
    if (file != nullptr) {
      in = fopen(file, "r");
      if (in == nullptr) ErrorMgr_rpterr(errors(env), "cannot open input file %s", file);
    }
    zelk_yyin = in;
    zelk_yy_current_buffer = zelk_yy_create_buffer(zelk_yyin, ZELK_PARSER_BUFFER_SIZE);
    zelk_yy_switch_to_buffer(zelk_yy_current_buffer);
  }

  // Reports of the read name the file, unless the option input_file already
  // names it (the option is put back afterwards, also when an error unwinds).
  struct InputFileName {
    OptsHandler_ptr opts;
    bool was_set;
    std::string saved;
    InputFileName(OptsHandler_ptr o, const char* name) : opts(o)
    {
      const char* cur = get_input_file(opts);
      was_set = cur != nullptr;
      saved = was_set ? cur : "";
      // A name the caller has set (the file as the user calls it) stays.
      if (name != nullptr && !was_set) set_input_file(opts, name);
    }
    ~InputFileName()
    {
      if (was_set) set_input_file(opts, saved.c_str());
      else reset_input_file(opts);
    }
  } named(OptsHandler_of(env), file);

  start_parse(env, start_token);
  zelk_yyrestart(zelk_yyin);

  ErrorMgr_ptr mgr = errors(env);
  int res = 1;
  ErrorMgr_new_long_jmp(mgr);
  try {
    res = zelk_yyparse();
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    zelk_parser_release_stack();
    if (list != nullptr) abandon_chain();
    else zelk_parser_close_input();
    tarvo_yylineno = zelk_yylineno;  // the report names the line the read stopped at
    ErrorMgr_rpterr(mgr, "Parser error");
  } catch (...) {
    ErrorMgr_cancel_long_jmp(mgr);
    zelk_parser_release_stack();
    if (list != nullptr) abandon_chain();
    else zelk_parser_close_input();
    throw;
  }
  if (res == 0) zelk_yylineno = 0;
  else zelk_parsed = nullptr;  // a default reduction may have set it before the error

  if (list != nullptr) zelk_parser_close_input_pp(env);
  else zelk_parser_close_input();
  return res != 0 ? 1 : 0;
}

// Parses a text; "<command-line>" names it in error reports, and the
// option input_file is restored afterwards, also when an error unwinds.
int read_string(TarvoEnv_ptr env, const char* text, int start_token)
{
  tarvo_yylineno = 0;
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* cur = get_input_file(opts);
  bool was_set = cur != nullptr;
  std::string saved = was_set ? cur : "";
  set_input_file(opts, "<command-line>");
  auto restore = [&] {
    if (was_set) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  };

  start_parse(env, start_token);
  YY_BUFFER_STATE b = zelk_yy_scan_string(text != nullptr ? text : "");
  int res;
  try {
    res = zelk_yyparse();
  } catch (...) {
    zelk_parser_release_stack();
    zelk_yy_delete_buffer(b);
    restore();
    throw;
  }
  zelk_yy_delete_buffer(b);
  restore();
  if (res != 0) zelk_parsed = nullptr;
  return res != 0 ? 1 : 0;
}

}  // namespace

int ZelkParser_ReadJOVFromFile(TarvoEnv_ptr env, const char* path, bool formula)
{
  return read_file(env, path, formula ? START_FORMULA : 0);
}

int ZelkParser_ReadJOVFromString(TarvoEnv_ptr env, const char* text, bool formula)
{
  return read_string(env, text, formula ? START_FORMULA : 0);
}

int ZelkParser_ReadPropIdsFromString(TarvoEnv_ptr env, const char* text)
{
  return read_string(env, text, START_PROP_IDS);
}

int ZelkParser_ReadParamAssignmentsFromString(TarvoEnv_ptr env, const char* text)
{
  return read_string(env, text, START_PARAM_ASSIGNMENTS);
}

int ZelkParser_ReadParamAssignmentFromFile(TarvoEnv_ptr env, const char* path)
{
  return read_file(env, path, START_PARAM_ASSIGNMENTS);
}
