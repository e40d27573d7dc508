// The readers of the scenario language, its error reporters and the
// expression-kind check of its grammar. Each reader sets the process-wide
// parser state, runs the grammar and closes what it opened on every path.
//
// Pre-processor chain for pp_list = "p1 p2 ... pn": every stage but the last
// writes its output to a temporary file "TarvoXXXXXX" beside the scenario
// (at most one such file exists at a time); the last stage is read straight
// from its pipe. The user's file is never deleted; file names reach the
// shell single-quoted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "dravin/core/scenario/scenarioParserInt.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

TarvoEnv_ptr __dravin_scenario_parser_env__ = nullptr;
int dravin_scenario_parse_mode_flag = DRAVIN_SCENARIO_PARSE_DEFS;
node_ptr parsed_scenario_ast = nullptr;
int dravin_scenario_yylineno = 1;

namespace {

// The scanner buffer of a file read without pre-processors.
YY_BUFFER_STATE dravin_scenario_yy_current_buffer = nullptr;

// The scenario's own pre-processor chain. While `tmpfname1_is_temp` is
// false, scenario_tmpfname1 names the user's own file.
struct Chain {
  bool active = false;
  std::string scenario_tmpfname1;
  bool has_tmpfname1 = false;
  bool tmpfname1_is_temp = false;
  FILE* last_stage = nullptr;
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

void log_stage(TarvoEnv_ptr env, const std::string& name, const std::string& cmd)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  if (logger == nullptr) return;
  if (opt_verbose_level_gt(opts, 1)) Logger_log(logger, "Calling %s preprocessor\n", name.c_str());
  if (opt_verbose_level_gt(opts, 2)) Logger_log(logger, "\nInvoking the command: '%s'...\n", cmd.c_str());
}

std::string stage_command(TarvoEnv_ptr env, const std::string& name)
{
  const char* call = get_preprocessor_call(env, name.c_str());
  if (call == nullptr) ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());
  if (g_chain.has_tmpfname1) return std::string(call) + " " + shell_quote(g_chain.scenario_tmpfname1);
  return std::string(call) + " -";
}

void remove_temp(TarvoEnv_ptr env, const std::string& path, const char* fmt)
{
  if (readable(path) && remove(path.c_str()) != 0) ErrorMgr_rpterr(errors(env), fmt, path.c_str());
}

void open_input_pp(TarvoEnv_ptr env, const char* path, const char* list)
{
  std::vector<std::string> names;
  for (const char* p = list; *p != '\0';) {
    while (*p == ' ') ++p;
    const char* b = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (p > b) names.emplace_back(b, p);
  }
  for (const std::string& name : names)
    if (get_preprocessor_call(env, name.c_str()) == nullptr)
      ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());

  g_chain = Chain();
  g_chain.active = true;
  g_chain.has_tmpfname1 = path != nullptr;
  std::string dir;
  if (path != nullptr) {
    g_chain.scenario_tmpfname1 = path;
    const char* slash = strrchr(path, '/');
    if (slash != nullptr) dir.assign(path, (size_t)(slash - path + 1));
  }
  if (names.size() > 1 && g_chain.has_tmpfname1 && !readable(g_chain.scenario_tmpfname1))
    ErrorMgr_rpterr(errors(env), "cannot open %s for input", g_chain.scenario_tmpfname1.c_str());

  for (size_t i = 0; i + 1 < names.size(); ++i) {
    std::string cmd = stage_command(env, names[i]);
    log_stage(env, names[i], cmd);
    dravin_scenario_yylineno = 1;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());
    char* temp = Utils_get_temp_filename_in_dir(dir.empty() ? "." : dir.c_str(), "TarvoXXXXXX");
    if (temp == nullptr) {
      pclose(pipe);
      ErrorMgr_rpterr(errors(env),
                      "Unable to generate unique temporary file. (Previously generated temporary file: %s)\n",
                      g_chain.has_tmpfname1 ? g_chain.scenario_tmpfname1.c_str() : "(null)");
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
    fclose(out);
    if (g_chain.tmpfname1_is_temp)
      remove_temp(env, g_chain.scenario_tmpfname1, "error deleting temporary file \"%s\"");
    g_chain.scenario_tmpfname1 = temp_name;
    g_chain.has_tmpfname1 = true;
    g_chain.tmpfname1_is_temp = true;
    if (!readable(g_chain.scenario_tmpfname1))
      ErrorMgr_rpterr(errors(env), "cannot open %s for input", g_chain.scenario_tmpfname1.c_str());
  }

  std::string cmd = stage_command(env, names.back());
  log_stage(env, names.back(), cmd);
  g_chain.last_stage = popen(cmd.c_str(), "r");
  if (g_chain.last_stage == nullptr)
    ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());
  dravin_scenario_yyin = g_chain.last_stage;
  g_chain.buffer = dravin_scenario_yy_create_buffer(dravin_scenario_yyin, DRAVIN_SCENARIO_BUFFER_SIZE);
  dravin_scenario_yy_switch_to_buffer(g_chain.buffer);
  dravin_scenario_yyrestart(dravin_scenario_yyin);
}

// Cleans up a chain left half built or half read by an error; never reports.
void abandon_chain()
{
  if (!g_chain.active) return;
  if (g_chain.buffer != nullptr) dravin_scenario_yy_delete_buffer(g_chain.buffer);
  if (g_chain.last_stage != nullptr) pclose(g_chain.last_stage);
  if (g_chain.tmpfname1_is_temp) remove(g_chain.scenario_tmpfname1.c_str());
  dravin_scenario_yyin = nullptr;
  g_chain = Chain();
}

void close_input()
{
  if (dravin_scenario_yy_current_buffer != nullptr) {
    dravin_scenario_yy_delete_buffer(dravin_scenario_yy_current_buffer);
    dravin_scenario_yy_current_buffer = nullptr;
  }
  if (dravin_scenario_yyin != nullptr && dravin_scenario_yyin != stdin) fclose(dravin_scenario_yyin);
  dravin_scenario_yyin = nullptr;
}

void start_parse(TarvoEnv_ptr env)
{
  __dravin_scenario_parser_env__ = env;
  parsed_scenario_ast = nullptr;
  dravin_scenario_parse_mode_flag = DRAVIN_SCENARIO_PARSE_DEFS;
  dravin_scenario_yylineno = 1;
}

// The error manager's prefix (file and line), then the text; in batch mode
// the report ends in the unwind to the innermost recovery point.
void report(const char* fmt, const char* a, const char* b)
{
  TarvoEnv_ptr env = __dravin_scenario_parser_env__;
  ErrorMgr_ptr mgr = ErrorMgr_of(env);
  ErrorMgr_start_parsing_err(mgr);
  if (b != nullptr) StreamMgr_print_error(StreamMgr_of(env), fmt, a, b);
  else StreamMgr_print_error(StreamMgr_of(env), fmt, a);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(mgr);
}

}  // namespace

void dravin_scenario_yyerror(const char* msg)
{
  tarvo_yylineno = dravin_scenario_yylineno;
  report("at token \"%s\": %s\n", dravin_scenario_yytext != nullptr ? dravin_scenario_yytext : "", msg);
}

void dravin_scenario_yyerror_lined(const char* msg, int line)
{
  dravin_scenario_yylineno = line;
  tarvo_yylineno = line;
  report(": %s\n", msg, nullptr);
}

namespace dravinscen {

node_ptr event_atom() { return dravin_utils_get_event_symbol(__dravin_scenario_parser_env__); }

// Walks with an explicit stack (deeply nested input must not exhaust the
// call stack). Leaves are accepted without looking inside; NEXT is refused
// in kind simple and turns kind next into simple for its operand.
bool isCorrectExp(node_ptr exp, int kind)
{
  std::vector<std::pair<node_ptr, int>> todo;
  todo.emplace_back(exp, kind);
  while (!todo.empty()) {
    auto [n, k] = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case DOT: case ARRAY: case TWODOTS:
    case BIT_SELECTION: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP:
      break;
    case NEXT:
      if (k != DRAVIN_SCENARIO_KIND_NEXT) {
        dravin_scenario_yyerror_lined("unexpected 'next' operator", node_get_lineno(n));
        return false;
      }
      todo.emplace_back(car(n), DRAVIN_SCENARIO_KIND_SIMPLE);
      break;
    default:
      todo.emplace_back(cdr(n), k);
      todo.emplace_back(car(n), k);
      break;
    }
  }
  return true;
}

}  // namespace dravinscen

namespace {

// Parses in the state set up by the caller. With a recovery point, a report
// that unwinds to it runs `cleanup` and becomes "Parser error" at the
// caller's recovery point.
template <typename Cleanup>
int run_parse(TarvoEnv_ptr env, Cleanup cleanup)
{
  ErrorMgr_ptr mgr = errors(env);
  int res = 1;
  ErrorMgr_new_long_jmp(mgr);
  try {
    res = dravin_scenario_yyparse();
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    dravin_scenario_parser_release_stack();
    const int line = dravin_scenario_yylineno;
    cleanup();
    tarvo_yylineno = line;
    ErrorMgr_rpterr(mgr, "Parser error");
  } catch (...) {
    ErrorMgr_cancel_long_jmp(mgr);
    dravin_scenario_parser_release_stack();
    cleanup();
    throw;
  }
  if (res == 0) {
    dravin_scenario_yylineno = 0;
    return 0;
  }
  parsed_scenario_ast = nullptr;  // a reduction may have set it before the error
  return 1;
}

}  // namespace

int DravinScenarioParser_ReadScenarioFromFile(TarvoEnv_ptr env, const char* path)
{
  dravin_scenario_yyin = nullptr;
  const char* list = pp_list(env);
  if (list != nullptr) {
    try {
      open_input_pp(env, path, list);
    } catch (...) {
      abandon_chain();
      throw;
    }
  } else {
    FILE* in = stdin;
    if (path != nullptr) {
      in = is_directory(path) ? nullptr : fopen(path, "r");
      if (in == nullptr) ErrorMgr_rpterr(errors(env), "cannot open input file %s", path);
    }
    dravin_scenario_yyin = in;
    dravin_scenario_yy_current_buffer =
        dravin_scenario_yy_create_buffer(dravin_scenario_yyin, DRAVIN_SCENARIO_BUFFER_SIZE);
    dravin_scenario_yy_switch_to_buffer(dravin_scenario_yy_current_buffer);
    dravin_scenario_yyrestart(dravin_scenario_yyin);
  }
  start_parse(env);
  auto cleanup = [&] {
    if (list != nullptr) abandon_chain();
    else close_input();
  };
  const int res = run_parse(env, cleanup);
  if (list != nullptr) dravin_scenario_parser_close_input_pp(env);
  else close_input();
  return res;
}

int dravin_scenario_parser_close_input_pp(TarvoEnv_ptr env)
{
  if (!g_chain.active) return 0;
  Chain chain = g_chain;
  g_chain = Chain();
  if (chain.buffer != nullptr) dravin_scenario_yy_delete_buffer(chain.buffer);
  int status = chain.last_stage != nullptr ? pclose(chain.last_stage) : 0;
  dravin_scenario_yyin = nullptr;
  if (chain.tmpfname1_is_temp) remove_temp(env, chain.scenario_tmpfname1, "error deleting file \"%s\"");
  return status;
}

// The string reader keeps no recovery point of its own, but an unwind
// through it still deletes its scan buffer and puts input_file back: the
// next read must not inherit either.
int DravinScenarioParser_ReadScenarioFromString(TarvoEnv_ptr env, const char* text)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* cur = get_input_file(opts);
  const bool was_set = cur != nullptr;
  const std::string saved = was_set ? cur : "";
  set_input_file(opts, "<command-line>");
  auto restore = [&] {
    if (was_set) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  };
  start_parse(env);
  YY_BUFFER_STATE b = dravin_scenario_yy_scan_string(text != nullptr ? text : "");
  int res = 1;
  try {
    res = dravin_scenario_yyparse();
  } catch (...) {
    dravin_scenario_parser_release_stack();
    dravin_scenario_yy_delete_buffer(b);
    restore();
    throw;
  }
  dravin_scenario_yy_delete_buffer(b);
  restore();
  if (res != 0) {
    parsed_scenario_ast = nullptr;
    return 1;
  }
  return 0;
}

node_ptr dravin_scenario_pkg_parse_scenario(TarvoEnv_ptr env, const char* path)
{
  set_input_file(OptsHandler_of(env), path);
  if (DravinScenarioParser_ReadScenarioFromFile(env, path) != 0) return nullptr;
  return parsed_scenario_ast;
}
