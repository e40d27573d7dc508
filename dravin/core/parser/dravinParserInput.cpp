// The readers of the hybrid language: model files (directly or through a
// chain of external pre-processors) and command strings. Each reader sets
// the process-wide parser state, runs the grammar and closes what it opened
// on every path, errors included.
//
// Pre-processor chain for pp_list = "p1 p2 ... pn": every stage but the last
// writes its output to a temporary file "TarvoXXXXXX" beside the model (at
// most one such file exists at a time); the last stage is read straight from
// its pipe. The user's file is never deleted. File names reach the shell
// single-quoted, so no name can change the command that runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/parser/dravinParserInt.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"

TarvoEnv_ptr __dravin_parser_env__ = nullptr;
int dravin_parse_mode_flag = DRAVIN_PARSE_MODULES;
node_ptr dravin_parsed_tree = nullptr;
int dravin_yylineno = 1;

namespace {

// The scanner buffer of a model file read without pre-processors.
YY_BUFFER_STATE dravin_yy_current_buffer = nullptr;

// The pre-processor chain, alive from its opening to its closing. While
// `tmpfname1_is_temp` is false, the file it names is the user's own.
struct Chain {
  bool active = false;
  std::string tmpfname1;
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
  if (g_chain.has_tmpfname1) return std::string(call) + " " + shell_quote(g_chain.tmpfname1);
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
    log_stage(env, names[i], cmd);
    dravin_yylineno = 1;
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
    fclose(out);

    if (g_chain.tmpfname1_is_temp) remove_temp(env, g_chain.tmpfname1, "error deleting temporary file \"%s\"");
    g_chain.tmpfname1 = temp_name;
    g_chain.has_tmpfname1 = true;
    g_chain.tmpfname1_is_temp = true;
    if (!readable(g_chain.tmpfname1))
      ErrorMgr_rpterr(errors(env), "cannot open %s for input", g_chain.tmpfname1.c_str());
  }

  std::string cmd = stage_command(env, names.back());
  log_stage(env, names.back(), cmd);
  g_chain.last_stage = popen(cmd.c_str(), "r");
  if (g_chain.last_stage == nullptr) ErrorMgr_rpterr(errors(env), "error executing command \"%s\"", cmd.c_str());
  dravin_yyin = g_chain.last_stage;
  g_chain.buffer = dravin_yy_create_buffer(dravin_yyin, DRAVIN_PARSER_BUFFER_SIZE);
  dravin_yy_switch_to_buffer(g_chain.buffer);
  dravin_yyrestart(dravin_yyin);
}

// Cleans up a chain left half built or half read by an error; never reports.
void abandon_chain()
{
  if (!g_chain.active) return;
  if (g_chain.buffer != nullptr) dravin_yy_delete_buffer(g_chain.buffer);
  if (g_chain.last_stage != nullptr) pclose(g_chain.last_stage);
  if (g_chain.tmpfname1_is_temp) remove(g_chain.tmpfname1.c_str());
  dravin_yyin = nullptr;
  g_chain = Chain();
}

void close_input()
{
  if (dravin_yy_current_buffer != nullptr) {
    dravin_yy_delete_buffer(dravin_yy_current_buffer);
    dravin_yy_current_buffer = nullptr;
  }
  if (dravin_yyin != nullptr && dravin_yyin != stdin) fclose(dravin_yyin);
  dravin_yyin = nullptr;
}

void start_parse(TarvoEnv_ptr env, int mode)
{
  __dravin_parser_env__ = env;
  dravin_parsed_tree = nullptr;
  dravin_parse_mode_flag = mode;
  dravin_yylineno = 1;
}

// Restores the option input_file when it goes, also when an error unwinds.
struct InputFileName {
  OptsHandler_ptr opts;
  bool was_set;
  std::string saved;
  InputFileName(OptsHandler_ptr o, const char* name) : opts(o)
  {
    const char* cur = get_input_file(opts);
    was_set = cur != nullptr;
    saved = was_set ? cur : "";
    set_input_file(opts, name);
  }
  ~InputFileName()
  {
    if (was_set) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  }
};

// Parses in the state set up by the caller; a report that unwinds to the
// reader's recovery point runs `cleanup` and becomes "Parser error" at the
// caller's recovery point.
template <typename Cleanup>
int run_parse(TarvoEnv_ptr env, node_ptr* tree, Cleanup cleanup)
{
  ErrorMgr_ptr mgr = errors(env);
  int res = 1;
  ErrorMgr_new_long_jmp(mgr);
  try {
    res = dravin_yyparse();
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    dravin_parser_release_stack();
    const int line = dravin_yylineno;
    cleanup();
    tarvo_yylineno = line;
    ErrorMgr_rpterr(mgr, "Parser error");
  } catch (...) {
    ErrorMgr_cancel_long_jmp(mgr);
    dravin_parser_release_stack();
    cleanup();
    throw;
  }
  if (res == 0) {
    dravin_yylineno = 0;
    if (tree != nullptr) *tree = dravin_parsed_tree;
    return 0;
  }
  dravin_parsed_tree = nullptr;  // a reduction may have set it before the error
  return 1;
}

}  // namespace

int DravinParser_ReadLumoFromFile(TarvoEnv_ptr env, const char* path, node_ptr* tree)
{
  if (tree != nullptr) *tree = nullptr;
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
      // A directory opens for reading but cannot be read as a model.
      in = is_directory(path) ? nullptr : fopen(path, "r");
      if (in == nullptr) ErrorMgr_rpterr(errors(env), "cannot open input file %s", path);
    }
    dravin_yyin = in;
    dravin_yy_current_buffer = dravin_yy_create_buffer(dravin_yyin, DRAVIN_PARSER_BUFFER_SIZE);
    dravin_yy_switch_to_buffer(dravin_yy_current_buffer);
    dravin_yyrestart(dravin_yyin);
  }
  start_parse(env, DRAVIN_PARSE_MODULES);
  auto cleanup = [&] {
    if (list != nullptr) abandon_chain();
    else close_input();
  };
  const int res = run_parse(env, tree, cleanup);
  if (list != nullptr) dravin_parser_close_input_pp(env);
  else close_input();
  return res;
}

int dravin_parser_close_input_pp(TarvoEnv_ptr env)
{
  if (!g_chain.active) return 0;
  Chain chain = g_chain;
  g_chain = Chain();
  if (chain.buffer != nullptr) dravin_yy_delete_buffer(chain.buffer);
  int status = chain.last_stage != nullptr ? pclose(chain.last_stage) : 0;
  dravin_yyin = nullptr;
  if (chain.tmpfname1_is_temp) remove_temp(env, chain.tmpfname1, "error deleting file \"%s\"");
  return status;
}

static int read_string(TarvoEnv_ptr env, const char* text, int mode, node_ptr* tree)
{
  if (tree != nullptr) *tree = nullptr;
  InputFileName named(OptsHandler_of(env), "<command-line>");
  start_parse(env, mode);
  YY_BUFFER_STATE b = dravin_yy_scan_string(text);
  const int res = run_parse(env, tree, [&] { dravin_yy_delete_buffer(b); });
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
    if (verbose) Logger_log(logger, "done.\n");
    TarvoEnv_set_or_replace_value(env, "DRAVIN_PARSE_TREE", tree);
    DravinCompileStruct_set_status(status, word | DRAVIN_STATUS_MODEL_READ);
    return 0;
  }
  if (TarvoEnv_has_value(env, "DRAVIN_PARSE_TREE")) TarvoEnv_remove_value(env, "DRAVIN_PARSE_TREE");
  return 1;
}

void DravinParser_init(TarvoEnv_ptr) {}

void DravinParser_quit(TarvoEnv_ptr) {}
