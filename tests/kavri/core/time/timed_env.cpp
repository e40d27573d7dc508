/*
 * Turns a string of SMV text into a flattened model inside a fresh environment of its own. The
 * constructor writes the text to a temporary file, starts the packages, redirects both streams and
 * then reads and flattens, leaving the outcome in ok. The accessors fetch their managers from that
 * environment on each call, so the nodes they build belong to it and must not outlive the model.
 * The destructor quits the packages in the reverse order of their start.
 */
#include "timed_env.h"

#include <cstdlib>
#include <unistd.h>

#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/compile/KavriTypeChecking.h"
#include "kavri/core/kltl/Kltl.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "kavri/core/prob/patterns/Patterns.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "kavri/core/time/printers/TimedPrinter.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

TimedModel::TimedModel(const std::string& text, bool with_extended) : extended(with_extended)
{
  // mkstemp overwrites the X characters in place, so this has to be a writable array. The
  // resulting name is kept in path for the parser and for the unlink in the destructor.
  char tmpl[] = "/tmp/zelk_timed_XXXXXX";
  const int fd = mkstemp(tmpl);
  path = tmpl;
  FILE* f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  TarvoCore_init_data();
  env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  if (extended) {
    KavriCompilePkg_init(env);
    KavriProbPkg_init(env);
    Kltl_init(env);
    Param_init(env);
    KavriNodePkg_init(env);
  } else {
    // The timed type checkers take the place of the extended ones, which
    // the tool always installs first.
    KavriTypeCheckingPkg_init(env);
  }
  TimePkg_init(env);
  unset_batch(OptsHandler_of(env));
  set_counter_examples(OptsHandler_of(env));
  // The model reader accepts timed models with the option -time.
  if (text.find("@TIME_DOMAIN") != std::string::npos) {
    OptsHandler_ptr opts = OptsHandler_of(env);
    if (OptsHandler_is_option_registered(opts, "timed_enabled")) OptsHandler_set_bool_option_value(opts, "timed_enabled", true);
    else OptsHandler_register_bool_option(opts, "timed_enabled", true, true);
  }
  out = tmpfile();
  err = tmpfile();
  StreamMgr_set_output_stream(StreamMgr_of(env), out);
  StreamMgr_set_error_stream(StreamMgr_of(env), err);
  ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (Parser_ReadSMVFromFile(env, path.c_str()) != 0) return;
    if (CompileFlatten_flatten_smv(env, true) != 0) return;
  });
  // A non-zero result from reading or flattening only leaves the lambda early, which the protected
  // call cannot tell from success. The flat hierarchy is therefore required as well before the
  // model counts as read.
  ok = ok && TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY);
}

TimedModel::~TimedModel()
{
  TimePkg_quit(env);
  if (extended) {
    KavriNodePkg_quit(env);
    Param_quit(env);
    Kltl_quit(env);
    KavriProbPkg_quit(env);
    KavriCompilePkg_quit(env);
  }
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  unlink(path.c_str());
}

SymbTable_ptr TimedModel::st() const { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

node_ptr TimedModel::find(int type, node_ptr l, node_ptr r) const
{
  return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), type, l, r);
}

node_ptr TimedModel::var(const char* name) const
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  // A variable of the main module is a DOT node with a null left side, whereas constant() returns
  // the bare ATOM. Variables of instances, such as a.l, need a longer chain built with find().
  return find(DOT, nullptr, find(ATOM, (node_ptr)UStringMgr_find_string(strings, name)));
}

node_ptr TimedModel::constant(const char* name) const
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return find(ATOM, (node_ptr)UStringMgr_find_string(strings, name));
}

node_ptr TimedModel::num(int v) const { return ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER), v); }

std::string TimedModel::text(node_ptr n) const
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

NodeList_ptr TimedModel::language() const
{
  NodeList_ptr l = NodeList_create();
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st(), it, STT_VAR) NodeList_append(l, SymbTable_iter_get_symbol(st(), &it));
  return l;
}

static std::string drain(FILE* f)
{
  fflush(f);
  rewind(f);
  std::string r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
  // Reading left the position at the end. Without going back, 10 bytes drained and then truncated
  // would make the next write start at offset 10, behind ten zero bytes.
  rewind(f);
  if (ftruncate(fileno(f), 0) != 0) r += "";
  return r;
}

std::string TimedModel::take_out() { return drain(out); }
std::string TimedModel::take_err() { return drain(err); }
