// The readers of the scenario language, its error reporters and the
// expression-kind check of its grammar. Each reader sets the process-wide
// parser state, runs the grammar and closes what it opened on every path.
//
// The input itself (files, the pre-processor chain of pp_list, cleanup on
// every path) is the scanners' shared input (tarvo/core/parser/scanInput.h).
#include <string>
#include <utility>
#include <vector>

#include "dravin/core/scenario/scenarioParserInt.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/scanInput.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"

TarvoEnv_ptr __dravin_scenario_parser_env__ = nullptr;
int dravin_scenario_parse_mode_flag = DRAVIN_SCENARIO_PARSE_DEFS;
node_ptr parsed_scenario_ast = nullptr;
int dravin_scenario_yylineno = 1;

namespace {

// Progress of the pre-processor chain goes to the logger, when there is one.
void log_line(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  Logger_ptr logger = Logger_of(env);
  if (logger != nullptr) Logger_log(logger, fmt, arg);
}

// The scenario's own input and pre-processor chain.
ScanInput g_input{
    {&dravin_scenario_yyin, &dravin_scenario_yylineno, DRAVIN_SCENARIO_BUFFER_SIZE, dravin_scenario_yy_create_buffer,
     dravin_scenario_yy_switch_to_buffer, dravin_scenario_yyrestart, dravin_scenario_yy_delete_buffer},
    {"cannot open %s for input", true, false, log_line},
};

const ScanInput_Grammar grammar{dravin_scenario_yyparse, dravin_scenario_parser_release_stack};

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

// The scanner buffer of a scenario file read without pre-processors.
YY_BUFFER_STATE& dravin_scenario_yy_current_buffer = g_input.file_buffer;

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

int DravinScenarioParser_ReadScenarioFromFile(TarvoEnv_ptr env, const char* path)
{
  dravin_scenario_yyin = nullptr;
  ScanInput_open(&g_input, env, path, ScanInput_pp_list(env));
  start_parse(env);
  const int res =
      ScanInput_parse_guarded(env, grammar, [] { ScanInput_abandon(&g_input); }, &dravin_scenario_yylineno);
  if (res == 0) dravin_scenario_yylineno = 0;
  else parsed_scenario_ast = nullptr;  // a reduction may have set it before the error
  ScanInput_close(&g_input, env);
  return res != 0 ? 1 : 0;
}

int dravin_scenario_parser_close_input_pp(TarvoEnv_ptr env) { return ScanInput_close_chain(&g_input, env); }

// The string reader keeps no recovery point of its own: an unwind through it
// goes on to the caller with input_file still "<command-line>", so the
// caller's report names the text that failed, and its scan buffer stays
// behind.
int DravinScenarioParser_ReadScenarioFromString(TarvoEnv_ptr env, const char* text)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* cur = get_input_file(opts);
  const bool was_set = cur != nullptr;
  const std::string saved = was_set ? cur : "";
  set_input_file(opts, "<command-line>");
  start_parse(env);
  YY_BUFFER_STATE b = dravin_scenario_yy_scan_string(text != nullptr ? text : "");
  const int res = ScanInput_parse(grammar, [] {});
  dravin_scenario_yy_delete_buffer(b);
  if (was_set) set_input_file(opts, saved.c_str());
  else reset_input_file(opts);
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
