// Readers of PSL properties from strings and files, the PSL parse error
// reporters and the process-wide results of the PSL parser.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/parser/scanInput.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/psl/pslInt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

PslNode_ptr psl_parsed_tree = nullptr;
PslNode_ptr psl_property_name = nullptr;

void psl_yyerror(const char* fmt, ...)
{
  StreamMgr_ptr streams = StreamMgr_of(__psl_parser_env__);
  FILE* err = StreamMgr_get_error_stream(streams);
  fprintf(err, "PSL parse error line %d: ", psl_error_line());
  va_list args;
  va_start(args, fmt);
  vfprintf(err, fmt, args);
  va_end(args);
  fputc('\n', err);
}

int psl_error(void)
{
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(__psl_parser_env__));
  fprintf(err, "PSL parse error line %d: \n", psl_error_line());
  return 1;
}

namespace {

void start_psl_parse(TarvoEnv_ptr env)
{
  __tarvo_parser_env__ = env;
  __psl_parser_env__ = env;
  psl_parsed_tree = nullptr;
  psl_property_name = nullptr;
  // The syntax errors listed are those of this read only.
  parser_free_syntax_errors(env);
  // A property read on its own starts at line 1.
  tarvo_yylineno = 1;
}

// Runs the PSL parser; the scanner's buffer is released also when an error
// unwinds the parse.
int run_psl_parser()
{
  struct Release {
    ~Release() { psl_scanner_release(); }
  } release;
  return psl_yyparse();
}

}  // namespace

int Parser_read_psl_from_string(TarvoEnv_ptr env, int argc, const char** argv, node_ptr* res)
{
  if (res != nullptr) *res = nullptr;
  std::string text;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    text += argv[i];
    text += ' ';
  }
  text += ';';
  start_psl_parse(env);
  psl_scanner_use_string(text.c_str());
  int status = run_psl_parser();
  if (res != nullptr) *res = psl_parsed_tree;
  return status != 0 ? 1 : 0;
}

int Parser_read_psl_from_file(TarvoEnv_ptr env, const char* filename, node_ptr* res)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // The state of the last read is cleared also when the file does not open.
  start_psl_parse(env);
  FILE* in = Utils_fopen_read(filename);
  if (in == nullptr) ErrorMgr_rpterr(errors, "cannot open input file %s", filename);
  struct Close {
    FILE* f;
    ~Close() { fclose(f); }
  } close{in};
  ScanInput_InputName named(OptsHandler_of(env), filename);
  psl_scanner_use_stream(in);
  // The buffer outlives the parse: what follows the property is read from it.
  struct Release {
    ~Release() { psl_scanner_release(); }
  } release;
  int status = 1;
  ErrorMgr_new_long_jmp(errors);
  try {
    status = psl_yyparse();
    if (status == 0) {
      // The property must be all the file holds.
      char rest[50];
      int line = 0;
      const size_t n = psl_scanner_rest(rest, sizeof rest - 1, &line);
      if (n > 0) {
        rest[n] = '\0';
        tarvo_yylineno = line;
        ErrorMgr_rpterr(errors, "unexpected text left after parsing done : \"%s\".", rest);
      }
    }
    ErrorMgr_cancel_long_jmp(errors);
  } catch (const ErrorMgrUnwind&) {
    status = 1;
  } catch (...) {
    ErrorMgr_cancel_long_jmp(errors);
    throw;
  }
  if (status == 0 && res != nullptr) *res = psl_parsed_tree;
  return status;
}
