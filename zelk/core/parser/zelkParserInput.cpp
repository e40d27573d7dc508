// The readers of the contract language: specification and parameter files
// (directly or through a chain of external pre-processors) and texts given
// on the command line. Each reader resets the scanner and the parser state,
// runs the grammar and closes what it opened on every path, errors included.
// The input itself (files, the pre-processor chain of pp_list, cleanup on
// every path) is the scanners' shared input (tarvo/core/parser/scanInput.h).
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/scanInput.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/parser/zelkGrammar.hpp"
#include "zelk/core/parser/zelkParserInt.h"

node_ptr zelk_parsed = nullptr;
TarvoEnv_ptr __zelk_parser_env__ = nullptr;

namespace {

// Progress of the chain goes to the contract logger when there is one.
void log_line(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  auto* logger = TarvoEnv_has_value(env, "ezelklogger") ? (Logger_ptr)TarvoEnv_get_value(env, "ezelklogger")
                                                          : nullptr;
  if (logger != nullptr) Logger_log(logger, fmt, arg);
  else StreamMgr_print_error(StreamMgr_of(env), fmt, arg);
}

ScanInput g_input{
    {&zelk_yyin, &zelk_yylineno, ZELK_PARSER_BUFFER_SIZE, zelk_yy_create_buffer, zelk_yy_switch_to_buffer,
     zelk_yyrestart, zelk_yy_delete_buffer},
    {"cannot open %s for input", true, false, log_line},
};

const ScanInput_Grammar grammar{zelk_yyparse, zelk_parser_release_stack};

// Runs every stage but the last into temporary files; the last one's pipe
// becomes the scanner's input.
void zelk_parser_open_input_pp(TarvoEnv_ptr env, const char* path, const char* list)
{
  ScanInput_open(&g_input, env, path, list);
}

// Closes the chain; the last temporary file goes. The exit status of the
// last pre-processor.
int zelk_parser_close_input_pp(TarvoEnv_ptr env) { return ScanInput_close_chain(&g_input, env); }

// The scanner buffer of a file (or of the standard input) read without
// pre-processors; deleted when the read ends.
YY_BUFFER_STATE zelk_yy_current_buffer = nullptr;

void zelk_parser_open_input(TarvoEnv_ptr env, const char* path)
{
  FILE* stream = stdin;
  if (path != nullptr) {
    // A directory opens for reading but cannot be read: the same error as
    // a file that cannot be opened.
    stream = ScanInput_is_directory(path) ? nullptr : Utils_fopen_read(path);
    if (stream == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "cannot open input file %s", path);
  }
  zelk_yyin = stream;
  zelk_yy_current_buffer = zelk_yy_create_buffer(stream, ZELK_PARSER_BUFFER_SIZE);
  zelk_yy_switch_to_buffer(zelk_yy_current_buffer);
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

// The file readers of specifications and of parameter assignments, which
// differ only in the start token.
int zelk_parser_read_from_file(TarvoEnv_ptr env, const char* path, int start_token)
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
  // Reports of the read name the file, unless the option input_file already
  // names it (a name the caller has set, the file as the user calls it).
  // Named before the input opens: a file that cannot be opened (a
  // directory given to -i, say) is reported as "file DIR: cannot open input
  // file DIR", not under the standard input's name.
  ScanInput_InputName named(OptsHandler_of(env), file, true);
  const char* list = ScanInput_pp_list(env);
  if (list != nullptr) {
    // The pre-processors read the file themselves.
    zelk_parser_open_input_pp(env, file, list);
  } else {
    zelk_parser_open_input(env, file);
  }
  start_parse(env, start_token);
  zelk_yyrestart(zelk_yyin);
  // The report names the line the read stopped at.
  const int res = ScanInput_parse_guarded(
      env, grammar,
      [list] {
        if (list != nullptr) ScanInput_abandon(&g_input);
        else zelk_parser_close_input();
      },
      &zelk_yylineno);
  if (res == 0) zelk_yylineno = 0;
  if (list != nullptr) zelk_parser_close_input_pp(env);
  else zelk_parser_close_input();
  return res != 0 ? 1 : 0;
}

int zelk_parser_read_param_assignment_from_file(TarvoEnv_ptr env, const char* path)
{
  return zelk_parser_read_from_file(env, path, START_PARAM_ASSIGNMENTS);
}

// Parses a text; "<command-line>" names it in error reports, and the
// option input_file is restored afterwards, also when an error unwinds.
int read_string(TarvoEnv_ptr env, const char* text, int start_token)
{
  tarvo_yylineno = 0;
  ScanInput_InputName named(OptsHandler_of(env), "<command-line>");
  start_parse(env, start_token);
  YY_BUFFER_STATE b = zelk_yy_scan_string(text != nullptr ? text : "");
  const int res = ScanInput_parse(grammar, [&] { zelk_yy_delete_buffer(b); });
  zelk_yy_delete_buffer(b);
  return res != 0 ? 1 : 0;
}

}  // namespace

int ZelkParser_ReadJOVFromFile(TarvoEnv_ptr env, const char* path, bool formula)
{
  return zelk_parser_read_from_file(env, path, formula ? START_FORMULA : 0);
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
  return zelk_parser_read_param_assignment_from_file(env, path);
}
