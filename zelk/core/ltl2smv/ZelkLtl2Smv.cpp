#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"

#include <cstdint>
#include <memory>
#include <string>

#include "kavri/core/time/wff/rewrite/AtExprRewriter.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "zelk/core/ZelkOpt.h"

namespace {

node_ptr zelk_ltl2smv(SymbTable_ptr st, unsigned n, node_ptr formula)
{
  Ltl2SmvPrefixes prefixes{"__ZELK_", nullptr, "ltl_spec_"};
  return ltl2smv_core_extended(st, n, formula, &prefixes, LTL2SMV_SHARE_NODES,
                               nullptr, nullptr);
}

// Restores the caller's symbol table and quits the flattener on every exit.
struct Scope {
  TarvoEnv_ptr env;
  void* previous;
  Scope(TarvoEnv_ptr e, SymbTable_ptr st) : env(e), previous(TarvoEnv_get_value(e, ENV_SYMB_TABLE))
  {
    TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, st);
    CompileFlatten_init_flattener(env);
  }
  ~Scope()
  {
    CompileFlatten_quit_flattener(env);
    if (previous != nullptr) {
      TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, previous);
    } else {
      TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
    }
  }
};

}  // namespace

FlatHierarchy_ptr ZelkLtl2Smv_ltl2smv(TarvoEnv_ptr env, SymbTable_ptr st, const char* layer_name,
                                      node_ptr formula, node_ptr context)
{
  Scope scope(env, st);
  SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
  if (layer == nullptr) {
    layer = SymbTable_create_layer(st, layer_name, SYMB_LAYER_POS_DEFAULT);
    SymbTable_layer_add_to_class(st, layer_name, ZELK_ARTIFACTS_CLASS);
  }
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);

  node_ptr flat = Compile_FlattenSexp(st, formula, context);
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_DISCRETE) flat = Compile_remove_ltl_bop(env, flat);
  // At-expressions become monitor variables under the constraints that give
  // them their values. The tableau is a constraint of the model, not a
  // property: it takes those constraints as a conjunct. (A property takes
  // them as the premise of an implication, which as a constraint any run
  // satisfies by giving a monitor a wrong value: the refinement of k in
  // tests/e2e/zelk/specs/at_next.jov, whose subcontract reads "o at next c",
  // would then fail with the tableaux and hold without them.)
  {
    std::unique_ptr<AtExprRewriter_TAG, void (*)(AtExprRewriter_ptr)> at(AtExprRewriter_create(env),
                                                                         AtExprRewriter_destroy);
    if (AtExprRewriter_is_rewriting_needed(at.get(), flat)) {
      node_ptr r = AtExprRewriter_rewrite(at.get(), flat, fh, layer);
      flat = ExprMgr_and_nil((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER), cdr(r), car(r));
    }
  }
  // Temporal operators over inputs and next() become monitor variables.
  MasterWffRewriter_ptr rewriter = MasterWffRewriter_create(env);
  Pair_ptr rewritten = MasterWffRewriter_rewrite_formula(rewriter, WFF_REWRITE_METHOD_STANDARD,
                                                         WFF_REWRITER_REWRITE_INPUT_NEXT, layer, fh, flat,
                                                         LTLSPEC, false, false);
  MasterWffRewriter_destroy(rewriter);
  if (rewritten != nullptr) {
    flat = (node_ptr)Pair_get_first(rewritten);
    Pair_destroy(rewritten);
  }

  if (opt_verbose_level_ge(OptsHandler_of(env), 4)) {
    array_t* names = SymbTable_get_class_layer_names(st, ZELK_ARTIFACTS_CLASS);
    Compile_WriteFlattenModel(env, stderr, st, names, "MODULE main", fh, true);
  }

  // The core names the tableau module "ltl_spec_" and its own per-environment
  // number, the one every other tableau builder of the environment takes its
  // numbers from, so that no two tableau modules share a name. TRUE adds
  // nothing.
  Ltl_spec_to_hierarchy(env, flat, nullptr, zelk_ltl2smv, layer, fh);
  return fh;
}
