// Constraints turned into behaviour: the LTL tableau of a component's
// CONSTRAINT becomes behaviour variables in the refinement layer, defines,
// and INIT, TRANS, INVAR and fairness constraints, so that the behaviour
// admits exactly the (fair) paths on which the constraint holds.
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/compile/wff/WffRewriter.h"

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "base/ScopeGuard.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

void add_conjuncts(ZelkComponent_ptr c, node_ptr f, void (*add)(ZelkComponent_ptr, node_ptr))
{
  if (f == nullptr) return;
  add(c, ZelkNode_remove_nil_context_from_expr(env_of(c), f));
}

// The flattened model of every layer of the component with the
// constraints gathered so far, on the error stream (a trace of the
// translation at the highest verbosity).
void dump_translation(ZelkComponent_ptr self, FlatHierarchy_ptr constraints)
{
  if (constraints == nullptr) return;
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = ZelkComponent_get_symb_table(self);
  Compile_WriteFlattenModel(env, StreamMgr_get_error_stream(StreamMgr_of(env)), st,
                            SymbTable_get_class_layer_names(st, nullptr), "MODULE main", constraints, false);
}

}  // namespace

void ZelkComponent_constraint2behaviour(ZelkComponent_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr constraint = ZelkComponent_get_constraint(self);
  if (ExprMgr_is_true(exprs, constraint)) return;
  SymbTable_ptr st = ZelkComponent_get_symb_table(self);
  SymbLayer_ptr layer = SymbTable_get_layer(st, ZELK_REFINEMENT_LAYER);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  // The state variables the layer has already are behaviour variables of
  // the component: declaring one again refused a valid specification with
  // "duplicated declaration of z" (a refined component with VAR z of its
  // own and CONSTRAINT always (z = x)).
  std::unordered_set<node_ptr> before;
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_STATE_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    before.insert(SymbLayer_iter_get_symbol(layer, &it));
  }
  const bool dump = opt_verbose_level_ge(OptsHandler_of(env), 5);

  // Inputs and next() under temporal operators are replaced by monitor
  // variables of the refinement layer, tied to them by constraints of the
  // hierarchy.
  node_ptr formula = ZelkNode_remove_nil_context_from_expr(env, constraint);
  MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
  if (MasterWffRewriter_is_rewriting_needed(master, st, WFF_REWRITER_REWRITE_INPUT_NEXT, formula, nullptr)) {
    Pair_ptr res = MasterWffRewriter_rewrite_formula(master, WFF_REWRITE_METHOD_DEADLOCK_FREE,
                                                     WFF_REWRITER_REWRITE_INPUT_NEXT, layer, fh, formula, LTLSPEC,
                                                     false, false);
    formula = (node_ptr)Pair_get_first(res);
    Pair_destroy(res);
  }
  MasterWffRewriter_destroy(master);
  if (dump) dump_translation(self, fh);

  // The tableau of the constraint, read in the component's own table: its
  // variables go to the refinement layer, its constraints to the hierarchy.
  void* saved = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? TarvoEnv_remove_value(env, ENV_SYMB_TABLE) : nullptr;
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, st);
  ScopeGuard restore{[&] {
    TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
    if (saved != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, saved);
  }};
  CompileFlatten_init_flattener(env);
  Ltl_spec_to_hierarchy(env, ZelkNode_remove_nil_context_from_expr(env, formula), nullptr, ltl2smv, layer, fh);
  restore.run();
  if (dump) dump_translation(self, fh);

  add_conjuncts(self, FlatHierarchy_get_init(fh), ZelkComponent_add_init);
  add_conjuncts(self, FlatHierarchy_get_trans(fh), ZelkComponent_add_trans);
  add_conjuncts(self, FlatHierarchy_get_invar(fh), ZelkComponent_add_invar);
  for (node_ptr j = FlatHierarchy_get_justice(fh); j != nullptr; j = cdr(j)) {
    add_conjuncts(self, car(j), ZelkComponent_add_fairness);
  }

  // The state variables of the refinement layer are behaviour variables;
  // its defines stay where they are.
  NodeMgr_ptr nodes = nodes_of(env);
  for (SymbLayer_gen_iter(layer, &it, STT_VAR | STT_DEFINE | STT_FUNCTION); !SymbLayer_iter_is_end(layer, &it);
       SymbLayer_iter_next(layer, &it)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &it);
    if (SymbTable_is_symbol_state_var(st, v)) {
      if (before.count(v) != 0) continue;
      node_ptr type = SymbType_to_node(SymbTable_get_var_type(st, v), nodes);
      ZelkComponent_declare_symbol(self, NodeMgr_find_node(nodes, VAR, ZelkNode_remove_nil_context_from_expr(env, v), type));
    } else if (SymbTable_is_symbol_define(st, v)) {
      continue;
    } else {
      char* name = Zelk_sprint(env, v);
      Zelk_warning_or_error_message(env, true, "Unmanaged symbol %s in %s\n", name, "ZelkComponent_constraint2behaviour");
      free(name);
    }
  }
  ZelkComponent_set_constraint(self, ExprMgr_true(exprs));
  FlatHierarchy_destroy(fh);
  CompileFlatten_quit_flattener(env);
}

ZelkSpec_ptr ZelkSpec_constraint2behaviour(const ZelkSpec_ptr self)
{
  ZelkSpec_ptr copy = ZelkSpec_copy(self);
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(copy)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (ZelkComponent_is_refined(c)) ZelkComponent_constraint2behaviour(c);
  }
  return copy;
}
