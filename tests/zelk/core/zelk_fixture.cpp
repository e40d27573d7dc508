/*
 * Builds a complete environment for one test and offers short helpers for making nodes, printing
 * them and catching errors. The constructor starts the packages in dependency order and sends
 * output and errors to temporary files; the destructor stops them largely in reverse. The node
 * helpers go through find, so equal arguments give the same pointer and tests may compare nodes by
 * address. Text written to the two files is collected by helpers that also empty them.
 */
#include "zelk_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "tarvo/core/cinit/cinitPackages.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/trace/trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wff.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/zelkPkg.h"

namespace {

// Takes the pointer by reference because reopening assigns it anew.
std::string drain(FILE*& f)
{
  fflush(f);
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  // Mode "w+" truncates the file, so the next call returns only what was written after this one.
  // On success freopen returns the same FILE*, which keeps the pointer given to the stream manager
  // valid.
  f = freopen(nullptr, "w+", f);
  return text;
}

}  // namespace

ZelkEnv::ZelkEnv()
{
  env = TarvoEnv_create();
  Stream_init(env);
  out = tmpfile();
  err = tmpfile();
  auto streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  // The streams are redirected before the other packages start, so whatever those write through
  // the manager while starting is captured too.
  StreamMgr_set_output_stream(streams, out);
  StreamMgr_set_error_stream(streams, err);
  init_string(env);
  Opt_Pkg_init(env);
  unset_batch(OptsHandler_of(env));  // as the program runs: parse errors return
  Error_init(env);
  node_pkg_init(env);
  set_pkg_init(env);
  WordNumber_init(env);
  Parser_Init(env);
  WffPkg_init(env);
  SymbTablePkg_init(env);
  ProbPkg_init(env);
  TracePkg_init(env);
  Hreltl_Init(env);
  ZelkPkg_Init(env);
  ZelkPkg_state_env_init(env);
}

ZelkEnv::~ZelkEnv()
{
  ZelkPkg_state_env_quit(env);
  ZelkPkg_Quit(env);
  Hreltl_Quit(env);
  TracePkg_quit(env);
  ProbPkg_quit(env);
  // What a test that flattens a model here leaves (the compiler package,
  // which would release it, is not started in this environment).
  if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    // Removing the entry hands back the pointer, so the environment no longer refers to the
    // hierarchy once it is destroyed.
    FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
  }
  CompileFlatten_quit_flattener(env);
  SymbTablePkg_quit(env);
  WffPkg_quit(env);
  Parser_Quit(env);
  WordNumber_quit(env);
  set_pkg_quit(env);
  node_pkg_quit(env);
  Error_quit(env);
  Opt_Pkg_deinit(env);
  quit_string(env);
  Stream_quit(env);
  TarvoEnv_destroy(env);
}

NodeMgr_ptr ZelkEnv::nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr ZelkEnv::expr() const { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
node_ptr ZelkEnv::find(int type, node_ptr l, node_ptr r) const { return NodeMgr_find_node(nodes(), type, l, r); }
node_ptr ZelkEnv::atom(const char* name) const
{
  // The name is interned first: the same spelling gives the same string pointer, and therefore the
  // same ATOM node.
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return find(ATOM, NODE_PTR(UStringMgr_find_string(strings, name)));
}
node_ptr ZelkEnv::num(int value) const { return find(NUMBER, NODE_FROM_INT(value)); }
node_ptr ZelkEnv::list(std::vector<node_ptr> elems) const
{
  node_ptr l = nullptr;
  // Going from the back lets each element become the head of the list built so far: {a, b} gives
  // CONS(b, null), then CONS(a, that). An empty vector gives null.
  for (auto it = elems.rbegin(); it != elems.rend(); ++it) l = find(CONS, *it, l);
  return l;
}
std::string ZelkEnv::text(node_ptr n) const
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string out = s != nullptr ? s : "";
  // The printed string belongs to the caller, so it is copied and then freed; a null result
  // becomes an empty string.
  free(s);
  return out;
}

node_ptr ZelkEnv::port(int direction, const char* name, node_ptr type) const
{
  return find(ZELK_DIRECTED_PORT, NODE_FROM_INT(direction), find(ZELK_PORT, atom(name), type));
}
node_ptr ZelkEnv::parameter(const char* name, node_ptr type) const { return find(ZELK_PARAMETER, atom(name), type); }
node_ptr ZelkEnv::define(const char* name, node_ptr body) const
{
  return find(DEFINE, find(EQDEF, atom(name), body), nullptr);
}
node_ptr ZelkEnv::event_type() const { return Hreltl_find_event_type(env); }

void ZelkEnv::add_port(ZelkComponent_ptr c, int direction, const char* name, node_ptr type) const
{
  node_ptr p = port(direction, name, type);
  // The symbol is declared from the inner ZELK_PORT node, without its direction, while the
  // interface receives the whole directed node.
  ZelkComponent_declare_symbol(c, cdr(p));
  ZelkComponent_declare_interface_var(c, p);
}

// ErrorMgr_protect returns true when the body runs to its end, so the negation reports that an
// error cut it short.
bool ZelkEnv::fails(const std::function<void()>& body) const { return !ErrorMgr_protect(ErrorMgr_of(env), body); }
std::string ZelkEnv::take_err() { return drain(err); }
std::string ZelkEnv::take_out() { return drain(out); }
