// Walkers of the knowledge node types (3700..3703): the type checker of K,
// the printers in wff and s-expression mode, and the flattening, plus the
// package that registers them.
#include <cstdio>

#include "kavri/core/kltl/Kltl.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Teaches the environment's master walkers to type-check, print and flatten the knowledge nodes.
// Kltl_init builds the walkers and hands each to its master; their work is reached through
// function pointers set at creation, and they pass child nodes back through the shared base
// functions. Flattening has to qualify agent names in declarations and in K alike, since the later
// semantic check compares them. Kltl_quit takes the walkers out again by the names they were
// registered under.
constexpr int kFirst = 3700;
// The checker, the printers and the flattener claim the same range, 3700 to 3700 + 4 - 1 = 3703,
// so changing either number moves all of them.
constexpr size_t kCount = 4;
const char* const kCheckerName = "KLTL Type-Checker";
const char* const kPrinterName = "KLTL Printer";

/* ---------------------------------------------------------------- checker */

SymbType_ptr checker_kltl_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  const CheckerRule r{self, tc, EnvObject_get_environment(ENV_OBJECT(self)), expr, context,
                      type_checker_memo_key(tc, expr, context)};
  // The key is made from the expression and its context, so a type already stored for that pair is
  // returned without going through the formula again.
  SymbType_ptr hit = tc_lookup_expr_type(tc, r.key);
  if (hit != nullptr) return hit;
  if (node_get_type(expr) != K) {
    FILE* err = type_checker_err_file(tc);
    fprintf(err, "*** type_checker_check_expression:\n");
    fprintf(err, "*** UNABLE TO HANDLE EXPRESSION: ");
    type_checker_print_node(tc, err, expr);
    fprintf(err, "\n");
    UTILS_UNREACHABLE();
  }
  SymbType_ptr t = r.type(car(expr));
  // K takes the type of its formula, car, if that is boolean; a formula of another type, such as
  // an integer one, goes to r.error(). The agent in cdr is a name and is not typed here.
  return r.done(SymbType_is_boolean(t) ? t : r.error());
}

void checker_kltl_finalize(Object_ptr object, void*)
{
  checker_base_deinit(CHECKER_BASE(object));
  MMfree(object);
}

NodeWalker_ptr CheckerKltl_create(TarvoEnv_ptr env)
{
  CheckerBase_ptr self = ALLOC(CheckerBase_TAG, 1);
  checker_base_init(self, env, kCheckerName, kFirst, kCount);
  self->finalize = checker_kltl_finalize;
  self->check_expr = checker_kltl_check_expr;
  return NODE_WALKER(self);
}

/* --------------------------------------------------------------- printers */

struct PrinterKltl_TAG : PrinterBase_TAG {
  bool sexp;  // s-expression mode, else wff mode
};

// The results of S and P are joined with && below, so the first one to give 0 stops the rest of
// the node and becomes its result.
int S(PrinterBase_ptr p, const char* text) { return printer_base_print_string(p, text); }
int P(PrinterBase_ptr p, node_ptr n) { return printer_base_throw_print_node(p, n, 0); }

int print_recall(PrinterBase_ptr p, node_ptr recall)
{
  if (recall != nullptr && node_get_type(recall) == NUMBER) {
    // 24 bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters and the closing
    // null.
    char text[24];
    snprintf(text, sizeof text, "%d", node_get_int(recall));
    return S(p, text);
  }
  return P(p, recall);
}

int printer_kltl_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  const bool sexp = ((PrinterKltl_TAG*)self)->sexp;
  switch (n != nullptr ? node_get_type(n) : 0) {
    case KLTL_PROB_BODY: {
      node_ptr agents = cdr(n) != nullptr ? car(cdr(n)) : nullptr;
      node_ptr spec = cdr(n) != nullptr ? cdr(cdr(n)) : nullptr;
      if (sexp) return S(self, "\n(KLTL_PROB_BODY ") && P(self, car(n)) && P(self, agents) && P(self, spec) && S(self, ")");
      // Recall 2, an agent a observing x and a specification f come out as { RECALL 2; AGENT a :=
      // x;  SPEC f; }. An agent prints its own semicolon, so the loop adds no separator.
      if (!(S(self, "{ RECALL ") && print_recall(self, car(n)) && S(self, "; "))) return 0;
      for (node_ptr l = agents; l != nullptr; l = cdr(l)) {
        if (!P(self, car(l))) return 0;  // the remaining agents are not printed
      }
      return S(self, " SPEC ") && P(self, spec) && S(self, "; }");
    }
    case KLTL_AGENT:
      if (sexp) return S(self, "\n(KLTL_AGENT ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")");
      return S(self, "AGENT ") && P(self, car(n)) && S(self, " := ") && P(self, cdr(n)) && S(self, "; ");
    case K:
      if (sexp) return S(self, "\n(K ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")");
      // The operands swap places: the node is K(formula, agent) but the text puts the agent first,
      // so K(f, a) prints as K[a]f.
      return S(self, "K[") && P(self, cdr(n)) && S(self, "]") && P(self, car(n));
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                              "printer_kltl_print_node: not supported type = %d", n != nullptr ? node_get_type(n) : 0);
  }
}

void printer_kltl_finalize(Object_ptr object, void*)
{
  printer_base_deinit(PRINTER_BASE(object));
  MMfree(object);
}

NodeWalker_ptr printer_kltl_create(TarvoEnv_ptr env, const char* name, bool sexp)
{
  auto self = ALLOC(PrinterKltl_TAG, 1);
  printer_base_init(self, env, name, kFirst, kCount, false);
  self->finalize = printer_kltl_finalize;
  self->print_node = printer_kltl_print_node;
  self->sexp = sexp;
  return NODE_WALKER(self);
}

// The printer of the wff printer master and the one of the s-expression master.
NodeWalker_ptr PrinterKltl_create_wff(TarvoEnv_ptr env, const char* name)
{
  return printer_kltl_create(env, name, false);
}

NodeWalker_ptr PrinterKltl_create_sexp(TarvoEnv_ptr env, const char* name)
{
  return printer_kltl_create(env, name, true);
}

/* -------------------------------------------------------------- flattening */

const char* const kFlattenerName = "KLTL Flattener";

node_ptr flattener_kltl_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr e,
                                node_ptr context, int mode)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto sub = [&](node_ptr n) { return flattener_base_throw_flatten(self, st, def_hash, n, context, mode); };
  switch (node_get_type(e)) {
    case KLTL_PROB_BODY: {
      node_ptr pair = cdr(e);
      node_ptr agents = pair != nullptr ? sub(car(pair)) : nullptr;
      node_ptr spec = pair != nullptr ? sub(cdr(pair)) : nullptr;
      // The recall in car(e) is carried over as it is, and a body without its pair gets a CONS of
      // two nulls.
      return NodeMgr_find_node(nodes, KLTL_PROB_BODY, car(e), NodeMgr_find_node(nodes, CONS, agents, spec));
    }
    case KLTL_AGENT:
      // Agent names get the context put in front through the same call here and in K below.
      // KltlProblem_check_semantics compares the two as pointers, so qualifying one side alone
      // would make a declared agent unknown.
      return NodeMgr_find_node(nodes, KLTL_AGENT, CompileFlatten_concat_contexts(env, context, car(e)), sub(cdr(e)));
    case K:
      return NodeMgr_find_node(nodes, K, sub(car(e)), CompileFlatten_concat_contexts(env, context, cdr(e)));
    default:
      return nullptr;
  }
}

void flattener_kltl_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  MMfree(object);
}

NodeWalker_ptr FlattenerKltl_create(TarvoEnv_ptr env, const char* name)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, name, kFirst, kCount, false);
  self->flatten = flattener_kltl_flatten;
  OBJECT(self)->finalize = flattener_kltl_finalize;
  return NODE_WALKER(self);
}

/* ---------------------------------------------------------------- package */

MasterNodeWalker_ptr master_of(TarvoEnv_ptr env, const char* key)
{
  // A master that the environment lacks gives null, which add and drop both accept, so the package
  // can start and stop with some of the masters absent.
  return TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

MasterNodeWalker_ptr checker_master(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_SYMB_TABLE)) return nullptr;
  return MASTER_NODE_WALKER(SymbTable_get_type_checker((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE)));
}

void add(MasterNodeWalker_ptr master, NodeWalker_ptr walker)
{
  // The walker was built before this test, so one that cannot be placed is destroyed here. The
  // test by name makes a second Kltl_init keep the walkers of the first.
  if (master == nullptr || MasterNodeWalker_get_walker(master, NodeWalker_get_name(walker)) != nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  MasterNodeWalker_register_walker(master, walker);
}

void drop(MasterNodeWalker_ptr master, const char* name)
{
  if (master == nullptr) return;
  // Unregistering comes first, so that the walker is out of the master when it is destroyed.
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

}  // namespace

void Kltl_init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Initializing the kltl package... \n");
  add(master_of(env, ENV_WFF_PRINTER), PrinterKltl_create_wff(env, kPrinterName));
  add(master_of(env, ENV_SEXP_PRINTER), PrinterKltl_create_sexp(env, kPrinterName));
  add(master_of(env, ENV_FLATTENER), FlattenerKltl_create(env, kFlattenerName));
  add(checker_master(env), CheckerKltl_create(env));
}

void Kltl_quit(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Quitting the kltl addon... \n");
  drop(master_of(env, ENV_FLATTENER), kFlattenerName);
  drop(master_of(env, ENV_WFF_PRINTER), kPrinterName);
  drop(master_of(env, ENV_SEXP_PRINTER), kPrinterName);
  drop(checker_master(env), kCheckerName);
}

void Kltl_reset(TarvoEnv_ptr env)
{
  // Quitting has to come first: with the old walkers still registered, add would find their names
  // taken and discard the new ones.
  Kltl_quit(env);
  Kltl_init(env);
}
