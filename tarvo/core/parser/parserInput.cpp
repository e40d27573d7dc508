// The readers of the model language: model files (directly or through a
// chain of external pre-processors), command items and expressions from
// strings and files. Each reader sets the process-wide parser state, runs
// the grammar and closes its input on every path, errors included.
//
// Pre-processor chain for pp_list = "p1 p2 ... pn": every stage but the last
// writes its output to a temporary file "TarvoXXXXXX" beside the model (at
// most one such file exists at a time); the last stage is read straight from
// its pipe. File names reach the shell single-quoted, so no name can change
// the command that runs.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

node_ptr parsed_tree = nullptr;
int parse_mode_flag = PARSE_MODULES;
TarvoEnv_ptr __tarvo_parser_env__ = nullptr;
TarvoEnv_ptr __psl_parser_env__ = nullptr;

namespace {

// The lexer buffer of the input opened by Parser_OpenInput or the
// pre-processor chain.
YY_BUFFER_STATE g_buffer = nullptr;

// Pre-processing state, alive from the start of the chain to its closing.
struct PreprocState {
  bool active = false;
  std::string tmpfname1;     // the file the next stage reads
  bool has_tmpfname1 = false;
  bool tmpfname1_is_temp = false;
  FILE* last_stage = nullptr;  // pipe of the last stage
};
PreprocState g_pp;

ErrorMgr_ptr errors(TarvoEnv_ptr env) { return ErrorMgr_of(env); }

const char* opt_text(TarvoEnv_ptr env, const char* name)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!OptsHandler_is_option_registered(opts, name)) return nullptr;
  return OptsHandler_get_string_option_value(opts, name);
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
  q += "'";
  return q;
}

// A directory opens for reading too, but cannot be read as a model.
bool is_directory(const char* path)
{
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists(const char* path)
{
  if (is_directory(path)) return false;
  FILE* f = fopen(path, "r");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// The command line of a pre-processor from the environment's pre-processor
// table (a user-set program path for cpp or m4 wins there); unknown names
// leave *known false.
std::string preprocessor_call(TarvoEnv_ptr env, const std::string& name, bool* known)
{
  const char* call = get_preprocessor_call(env, name.c_str());
  *known = call != nullptr;
  return call != nullptr ? std::string(call) : std::string();
}

void check_readable(TarvoEnv_ptr env, const std::string& path)
{
  if (!file_exists(path.c_str())) ErrorMgr_rpterr(errors(env), "cannot open input file %s", path.c_str());
}

std::string stage_command(TarvoEnv_ptr env, const std::string& name)
{
  bool known = false;
  std::string call = preprocessor_call(env, name, &known);
  if (!known) ErrorMgr_error_unknown_preprocessor(errors(env), name.c_str());
  if (g_pp.has_tmpfname1) return call + " " + shell_quote(g_pp.tmpfname1);
  return call + " -";
}

void log_stage(TarvoEnv_ptr env, const std::string& name, const std::string& cmd)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (opt_verbose_level_gt(opts, 1)) StreamMgr_print_error(streams, "Calling %s preprocessor\n", name.c_str());
  if (opt_verbose_level_gt(opts, 2))
    StreamMgr_print_error(streams, "\nInvoking the command: '%s'...\n", cmd.c_str());
}

void remove_temp(TarvoEnv_ptr env, const std::string& path, const char* fmt)
{
  if (file_exists(path.c_str()) && remove(path.c_str()) != 0)
    ErrorMgr_rpterr(errors(env), fmt, path.c_str());
}

// Runs every stage of the chain; the last one's output becomes the lexer
// input.
void open_preprocessed(TarvoEnv_ptr env, const char* filename, const char* pp_list)
{
  std::vector<std::string> names;
  for (const char* p = pp_list; *p != '\0';) {
    while (*p == ' ') ++p;
    const char* b = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (p > b) names.emplace_back(b, p);
  }

  g_pp = PreprocState();
  g_pp.active = true;
  g_pp.has_tmpfname1 = filename != nullptr;
  if (filename != nullptr) g_pp.tmpfname1 = filename;
  std::string dir = ".";
  if (filename != nullptr) {
    const char* slash = strrchr(filename, '/');
    if (slash != nullptr) dir.assign(filename, (size_t)(slash - filename + 1));
  }
  if (names.size() > 1 && g_pp.has_tmpfname1) check_readable(env, g_pp.tmpfname1);

  for (size_t i = 0; i + 1 < names.size(); ++i) {
    std::string cmd = stage_command(env, names[i]);
    tarvo_yylineno = 1;
    log_stage(env, names[i], cmd);
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());

    char* temp = Utils_get_temp_filename_in_dir(dir.c_str(), "TarvoXXXXXX");
    if (temp == nullptr) {
      pclose(pipe);
      ErrorMgr_rpterr(errors(env),
                      "Unable to generate unique temporary file. (Previously generated temporary file: %s)\n",
                      g_pp.has_tmpfname1 ? g_pp.tmpfname1.c_str() : "(null)");
    }
    std::string temp_name = temp;
    free(temp);
    FILE* out = fopen(temp_name.c_str(), "w");
    if (out == nullptr) {
      pclose(pipe);
      ErrorMgr_rpterr(errors(env), "cannot open input file %s", temp_name.c_str());
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) fwrite(buf, 1, n, out);
    pclose(pipe);
    fclose(out);

    if (g_pp.tmpfname1_is_temp) remove_temp(env, g_pp.tmpfname1, "error deleting temporary file \"%s\"");
    g_pp.tmpfname1 = temp_name;
    g_pp.has_tmpfname1 = true;
    g_pp.tmpfname1_is_temp = true;
    if (i + 2 < names.size()) check_readable(env, g_pp.tmpfname1);
  }

  const std::string& last = names.back();
  std::string cmd = stage_command(env, last);
  if (g_pp.has_tmpfname1) check_readable(env, g_pp.tmpfname1);
  tarvo_yylineno = 1;
  log_stage(env, last, cmd);
  g_pp.last_stage = popen(cmd.c_str(), "r");
  if (g_pp.last_stage == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());
  tarvo_yyin = g_pp.last_stage;
  g_buffer = tarvo_yy_create_buffer(tarvo_yyin, PARSER_BUFFER_SIZE);
  tarvo_yy_switch_to_buffer(g_buffer);
  tarvo_yyrestart(tarvo_yyin);
  tarvo_yylineno = 1;
}

// Closes the pre-processed input; the temporary file of the last stage goes.
void close_preprocessed(TarvoEnv_ptr env)
{
  if (!g_pp.active) return;
  PreprocState pp = g_pp;
  g_pp = PreprocState();
  if (g_buffer != nullptr) {
    tarvo_yy_delete_buffer(g_buffer);
    g_buffer = nullptr;
  }
  if (pp.last_stage != nullptr) pclose(pp.last_stage);
  tarvo_yyin = nullptr;
  if (pp.tmpfname1_is_temp) remove_temp(env, pp.tmpfname1, "error deleting file \"%s\"");
}

// Cleans up after an error left a preprocessing chain half built.
void abandon_preprocessing()
{
  if (!g_pp.active) return;
  if (g_pp.last_stage != nullptr) pclose(g_pp.last_stage);
  if (g_pp.tmpfname1_is_temp) remove(g_pp.tmpfname1.c_str());
  if (g_buffer != nullptr) tarvo_yy_delete_buffer(g_buffer);
  g_buffer = nullptr;
  tarvo_yyin = nullptr;
  g_pp = PreprocState();
}

void start_parse(TarvoEnv_ptr env, int mode)
{
  __tarvo_parser_env__ = env;
  __psl_parser_env__ = env;
  parsed_tree = nullptr;
  parser_free_syntax_errors(env);
  parse_mode_flag = mode;
}

// Saves input_file and restores it on scope exit (to unset when it was).
struct InputFileGuard {
  OptsHandler_ptr opts;
  bool was_set;
  std::string saved;
  InputFileGuard(TarvoEnv_ptr env, const char* value) : opts(OptsHandler_of(env))
  {
    const char* cur = get_input_file(opts);
    was_set = cur != nullptr;
    if (was_set) saved = cur;
    set_input_file(opts, value);
  }
  ~InputFileGuard()
  {
    if (was_set) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  }
};

// Parses an in-memory text (two NUL bytes are appended) in command mode.
int read_from_text(TarvoEnv_ptr env, const std::string& text, node_ptr* out)
{
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  buf.push_back('\0');
  if (opt_verbose_level_gt(OptsHandler_of(env), 3))
    StreamMgr_print_error(StreamMgr_of(env), "%s\n", text.c_str());

  InputFileGuard guard(env, "<command-line>");
  start_parse(env, PARSE_COMMAND);
  YY_BUFFER_STATE b = tarvo_yy_scan_buffer(buf.data(), buf.size());
  int res;
  try {
    res = tarvo_yyparse();
  } catch (...) {
    Parser_release_grammar_stack();
    tarvo_yy_delete_buffer(b);
    throw;
  }
  tarvo_yy_delete_buffer(b);
  if (out != nullptr) *out = parsed_tree;
  return res != 0 ? 1 : 0;
}

int read_from_file(TarvoEnv_ptr env, const char* filename, int mode)
{
  start_parse(env, mode);
  InputFileGuard guard(env, filename != nullptr ? filename : "<stdin>");
  Parser_OpenInput(env, filename);
  int res;
  try {
    res = tarvo_yyparse();
  } catch (...) {
    Parser_release_grammar_stack();
    Parser_CloseInput();
    throw;
  }
  Parser_CloseInput();
  return res;
}

}  // namespace

void Parser_OpenInput(TarvoEnv_ptr env, const char* filename)
{
  if (filename != nullptr) {
    FILE* f = is_directory(filename) ? nullptr : fopen(filename, "r");
    if (f == nullptr) ErrorMgr_rpterr(errors(env), "cannot open input file %s", filename);
    tarvo_yyin = f;
    tarvo_yylineno = 1;
  } else {
    tarvo_yyin = stdin;
    tarvo_yylineno = 0;
  }
  g_buffer = tarvo_yy_create_buffer(tarvo_yyin, PARSER_BUFFER_SIZE);
  tarvo_yy_switch_to_buffer(g_buffer);
  tarvo_yyrestart(tarvo_yyin);
}

void Parser_CloseInput(void)
{
  if (g_buffer != nullptr) {
    tarvo_yy_delete_buffer(g_buffer);
    g_buffer = nullptr;
  }
  if (tarvo_yyin != nullptr && tarvo_yyin != stdin) fclose(tarvo_yyin);
  tarvo_yyin = nullptr;
}

int Parser_ReadSMVFromFile(TarvoEnv_ptr env, const char* filename)
{
  const char* pp_list = opt_text(env, "pp_list");
  bool preprocess = pp_list != nullptr && strspn(pp_list, " ") != strlen(pp_list);

  try {
    if (preprocess) open_preprocessed(env, filename, pp_list);
    else Parser_OpenInput(env, filename);
  } catch (...) {
    abandon_preprocessing();
    throw;
  }

  start_parse(env, PARSE_MODULES);
  ErrorMgr_ptr mgr = errors(env);
  int res = 1;
  ErrorMgr_new_long_jmp(mgr);
  try {
    res = tarvo_yyparse();
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    Parser_release_grammar_stack();
    if (preprocess) abandon_preprocessing();
    else Parser_CloseInput();
    ErrorMgr_rpterr(mgr, "Parser error");
  } catch (...) {
    ErrorMgr_cancel_long_jmp(mgr);
    Parser_release_grammar_stack();
    if (preprocess) abandon_preprocessing();
    else Parser_CloseInput();
    throw;
  }
  if (res == 0) tarvo_yylineno = 0;

  if (preprocess) close_preprocessed(env);
  else Parser_CloseInput();
  return res != 0 ? 1 : 0;
}

int Parser_read_model(TarvoEnv_ptr env, const char* filename)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (filename != nullptr) set_input_file(opts, filename);
  if (opt_verbose_level_gt(opts, 0))
    StreamMgr_print_error(streams, "Parsing file \"%s\" ..... ", get_input_file(opts));
  if (Parser_ReadSMVFromFile(env, get_input_file(opts)) != 0) ErrorMgr_tarvo_exit(errors(env), 1);

  node_ptr errs = Parser_get_syntax_errors_list(env);
  if (errs != nullptr) {
    StreamMgr_print_error(streams, "\n");
    StreamMgr_flush_streams(streams);
    for (node_ptr l = errs; l != nullptr; l = cdr(l))
      Parser_print_syntax_error(car(l), StreamMgr_get_error_stream(streams));
  }
  if (opt_verbose_level_gt(opts, 0)) {
    StreamMgr_print_error(streams, "done.\n");
    fflush(StreamMgr_get_error_stream(streams));
  }
  cmp_struct_set_read_model(cmps);
  return 0;
}

int Parser_ReadCmdFromString(TarvoEnv_ptr env, int argc, const char** argv, const char* head,
                             const char* tail, node_ptr* pc)
{
  std::string text = head != nullptr ? head : "";
  for (int i = 1; i < argc; ++i) {
    text += argv[i];
    text += ' ';
  }
  text += tail != nullptr ? tail : "";
  return read_from_text(env, text, pc);
}

static int read_item(TarvoEnv_ptr env, const char* keyword, const char* str, node_ptr* res)
{
  if (res != nullptr) *res = nullptr;
  std::string text = keyword;
  text += str != nullptr ? str : "";
  text += " ;\n";
  return read_from_text(env, text, res);
}

int Parser_ReadSimpExprFromString(TarvoEnv_ptr env, const char* str_expr, node_ptr* res)
{
  return read_item(env, "SIMPWFF ", str_expr, res);
}

int Parser_ReadNextExprFromString(TarvoEnv_ptr env, const char* str_expr, node_ptr* res)
{
  return read_item(env, "NEXTWFF ", str_expr, res);
}

int Parser_ReadTypeFromString(TarvoEnv_ptr env, const char* str_type, node_ptr* res)
{
  return read_item(env, "ITYPE ", str_type, res);
}

int Parser_ReadIdentifierExprFromString(TarvoEnv_ptr env, const char* str_id, node_ptr* res)
{
  return read_item(env, "COMPID ", str_id, res);
}

int Parser_ReadCmdFromFile(TarvoEnv_ptr env, const char* filename, node_ptr* res)
{
  int r = read_from_file(env, filename, PARSE_COMMAND);
  if (res != nullptr) *res = parsed_tree;
  return r;
}

int Parser_ReadNextExprFromFile(TarvoEnv_ptr env, const char* filename, node_ptr* res)
{
  return Parser_ReadCmdFromFile(env, filename, res);
}

int Parser_ReadLtlExprFromFile(TarvoEnv_ptr env, const char* filename)
{
  return read_from_file(env, filename, PARSE_LTL_EXPR);
}

// Reads an item with `reader` and type-checks its expression; NULL (after a
// message) when it does not read as `kind` or is not well typed.
static node_ptr compile_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str,
                                    int (*reader)(TarvoEnv_ptr, const char*, node_ptr*), int type,
                                    const char* kind)
{
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (str == nullptr) return ExprMgr_true(exprs);
  StreamMgr_ptr streams = StreamMgr_of(env);
  node_ptr tree = nullptr;
  if (reader(env, str, &tree) != 0 || tree == nullptr || node_get_type(tree) != type) {
    StreamMgr_print_error(streams, "Parsing error: formula must be \"%s\".\n", kind);
    return nullptr;
  }
  node_ptr expr = car(tree);
  if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), expr, nullptr)) {
    StreamMgr_print_error(streams, "Type System Violation\n");
    return nullptr;
  }
  return expr;
}

node_ptr Compile_compile_simpwff_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str)
{
  return compile_from_string(env, st, str, Parser_ReadSimpExprFromString, SIMPWFF, "simple expression");
}

node_ptr Compile_compile_nextwff_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str)
{
  return compile_from_string(env, st, str, Parser_ReadNextExprFromString, NEXTWFF, "next expression");
}
