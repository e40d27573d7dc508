// The readers of the hybrid language: model files (directly or through a
// chain of external pre-processors) and command strings. Each reader sets
// the process-wide parser state, runs the grammar and closes what it opened
// on every path, errors included.
//
// The input itself (files, the pre-processor chain of pp_list, cleanup on
// every path) is the scanners' shared input (tarvo/core/parser/scanInput.h).
#include <string>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/parser/dravinParserInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/scanInput.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"

TarvoEnv_ptr __dravin_parser_env__ = nullptr;
int dravin_parse_mode_flag = DRAVIN_PARSE_MODULES;
node_ptr dravin_parsed_tree = nullptr;
int dravin_yylineno = 1;

namespace {

// Progress of the pre-processor chain goes to the logger, when there is one.
void log_line(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  Logger_ptr logger = Logger_of(env);
  if (logger != nullptr) Logger_log(logger, fmt, arg);
}

// An unknown pre-processor name is refused when its stage is reached, after
// the stages before it have run.
ScanInput g_input{
    {&dravin_yyin, &dravin_yylineno, DRAVIN_PARSER_BUFFER_SIZE, dravin_yy_create_buffer, dravin_yy_switch_to_buffer,
     dravin_yyrestart, dravin_yy_delete_buffer},
    {"cannot open %s for input", false, false, log_line},
};

const ScanInput_Grammar grammar{dravin_yyparse, dravin_parser_release_stack};

void start_parse(TarvoEnv_ptr env, int mode)
{
  __dravin_parser_env__ = env;
  dravin_parsed_tree = nullptr;
  dravin_parse_mode_flag = mode;
  dravin_yylineno = 1;
}

// Parses in the state set up by the caller; a report that unwinds to the
// reader's recovery point runs `cleanup` and becomes "Parser error" at the
// caller's recovery point.
int run_parse(TarvoEnv_ptr env, node_ptr* tree, const std::function<void()>& cleanup)
{
  const int res = ScanInput_parse_guarded(env, grammar, cleanup, &dravin_yylineno);
  if (res == 0) {
    dravin_yylineno = 0;
    if (tree != nullptr) *tree = dravin_parsed_tree;
    return 0;
  }
  dravin_parsed_tree = nullptr;  // a reduction may have set it before the error
  return 1;
}

}  // namespace

// The scanner buffer of a model file read without pre-processors.
YY_BUFFER_STATE& dravin_yy_current_buffer = g_input.file_buffer;

int DravinParser_ReadLumoFromFile(TarvoEnv_ptr env, const char* path, node_ptr* tree)
{
  // A file that cannot be opened leaves the out tree as it was.
  ScanInput_open(&g_input, env, path, ScanInput_pp_list(env));
  if (tree != nullptr) *tree = nullptr;
  start_parse(env, DRAVIN_PARSE_MODULES);
  const int res = run_parse(env, tree, [] { ScanInput_abandon(&g_input); });
  ScanInput_close(&g_input, env);
  return res;
}

int dravin_parser_close_input_pp(TarvoEnv_ptr env) { return ScanInput_close_chain(&g_input, env); }

// A failed parse leaves the out tree as it was.
static int read_string(TarvoEnv_ptr env, const char* text, int mode, node_ptr* tree)
{
  ScanInput_InputName named(OptsHandler_of(env), "<command-line>");
  start_parse(env, mode);
  YY_BUFFER_STATE b = dravin_yy_scan_string(text);
  // After an error that unwinds, "Parser error" names the input file the
  // caller had set.
  const int res = run_parse(env, tree, [&] {
    dravin_yy_delete_buffer(b);
    named.restore();
  });
  dravin_yy_delete_buffer(b);
  return res;
}

int DravinParser_ReadCmdFromString(TarvoEnv_ptr env, const char* text, const char* prefix, const char* suffix,
                                   node_ptr* tree)
{
  std::string joined = std::string(prefix != nullptr ? prefix : "") + (text != nullptr ? text : "") +
                       (suffix != nullptr ? suffix : "");
  return read_string(env, joined.c_str(), DRAVIN_PARSE_COMMAND, tree);
}

int DravinParser_ReadExprFromString(TarvoEnv_ptr env, const char* text, node_ptr* tree)
{
  return read_string(env, text != nullptr ? text : "", DRAVIN_PARSE_EXPR, tree);
}

int DravinParseFile(TarvoEnv_ptr env, DravinCompileStruct_ptr status, const char* path)
{
  const uint32_t word = DravinCompileStruct_get_status(status);
  if ((word & DRAVIN_STATUS_MODEL_READ) != 0) return 1;
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  const bool verbose = logger != nullptr && opt_verbose_level_gt(opts, 0);
  if (verbose) Logger_log(logger, "Parsing file \"%s\" ..... \n", path != nullptr ? path : "stdin");
  node_ptr tree = nullptr;
  if (DravinParser_ReadLumoFromFile(env, path, &tree) == 0) {
    if (verbose) {
      Logger_log(logger, "done.\n");
      OStream_flush(Logger_get_ostream(logger));
    }
    TarvoEnv_set_or_replace_value(env, "DRAVIN_PARSE_TREE", tree);
    DravinCompileStruct_set_status(status, word | DRAVIN_STATUS_MODEL_READ);
    return 0;
  }
  if (TarvoEnv_has_value(env, "DRAVIN_PARSE_TREE")) TarvoEnv_remove_value(env, "DRAVIN_PARSE_TREE");
  return 1;
}

void DravinParser_init(TarvoEnv_ptr) {}

void DravinParser_quit(TarvoEnv_ptr) {}
