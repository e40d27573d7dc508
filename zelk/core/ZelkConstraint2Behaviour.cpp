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

// A specification number whose tableau names are all new in the table.
unsigned fresh_spec_number(ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(c);
  for (unsigned n = 0;; ++n) {
    std::string probe = "LTL_" + std::to_string(n) + "_SPECF_0";
    node_ptr name = ZelkNode_concat_contexts(env, nullptr, Zelk_atom(env, probe.c_str()));
    if (!SymbTable_is_symbol_declared(ZelkComponent_get_symb_table(c), name)) return n;
  }
}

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

// A constraint that reads input variables or next() under temporal
// operators cannot go to the tableau as it is: those sub-expressions are
// replaced by monitor variables of the refinement layer, tied to them by
// TRANS constraints that join the behaviour. Returns the rewritten formula.
// The monitors' constraints are also added to `dumped` when one is given.
node_ptr rewrite_inputs_and_next(ZelkComponent_ptr self, node_ptr f, FlatHierarchy_ptr dumped)
{
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = ZelkComponent_get_symb_table(self);
  MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
  if (!MasterWffRewriter_is_rewriting_needed(master, st, WFF_REWRITER_REWRITE_INPUT_NEXT, f, nullptr)) {
    MasterWffRewriter_destroy(master);
    return f;
  }
  SymbLayer_ptr layer = SymbTable_get_layer(st, ZELK_REFINEMENT_LAYER);
  std::unordered_set<node_ptr> before;
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    before.insert(SymbLayer_iter_get_symbol(layer, &it));
  }
  FlatHierarchy_ptr monitors = FlatHierarchy_create(st);
  Pair_ptr res = MasterWffRewriter_rewrite_formula(master, WFF_REWRITE_METHOD_DEADLOCK_FREE,
                                                   WFF_REWRITER_REWRITE_INPUT_NEXT, layer, monitors, f, LTLSPEC, false,
                                                   false);
  MasterWffRewriter_destroy(master);
  node_ptr out = (node_ptr)Pair_get_first(res);
  Pair_destroy(res);
  add_conjuncts(self, FlatHierarchy_get_init(monitors), ZelkComponent_add_init);
  add_conjuncts(self, FlatHierarchy_get_trans(monitors), ZelkComponent_add_trans);
  add_conjuncts(self, FlatHierarchy_get_invar(monitors), ZelkComponent_add_invar);
  for (node_ptr j = FlatHierarchy_get_justice(monitors); j != nullptr; j = cdr(j)) {
    add_conjuncts(self, car(j), ZelkComponent_add_fairness);
  }
  if (dumped != nullptr) {
    FlatHierarchy_add_init(dumped, FlatHierarchy_get_init(monitors));
    FlatHierarchy_add_trans(dumped, FlatHierarchy_get_trans(monitors));
    FlatHierarchy_add_invar(dumped, FlatHierarchy_get_invar(monitors));
    FlatHierarchy_set_justice(dumped, FlatHierarchy_get_justice(monitors));
  }
  FlatHierarchy_destroy(monitors);
  // The monitors are behaviour variables of the component.
  NodeMgr_ptr nodes = nodes_of(env);
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &it);
    if (before.count(v) != 0) continue;
    ZelkComponent_declare_symbol(
        self, NodeMgr_find_node(nodes, VAR, ZelkNode_remove_nil_context_from_expr(env, v),
                                NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr)));
  }
  return out;
}

}  // namespace

void ZelkComponent_constraint2behaviour(ZelkComponent_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr constraint = ZelkComponent_get_constraint(self);
  if (ExprMgr_is_true(exprs, constraint)) return;
  NodeMgr_ptr nodes = nodes_of(env);
  FlatHierarchy_ptr dumped = opt_verbose_level_ge(OptsHandler_of(env), 5)
                                 ? FlatHierarchy_create(ZelkComponent_get_symb_table(self))
                                 : nullptr;
  node_ptr formula = rewrite_inputs_and_next(self, ZelkNode_remove_nil_context_from_expr(env, constraint), dumped);
  dump_translation(self, dumped);
  node_ptr module = ltl2smv(ZelkComponent_get_symb_table(self), fresh_spec_number(self),
                            ZelkNode_remove_nil_context_from_expr(env, formula));
  for (node_ptr l = cdr(module); l != nullptr; l = cdr(l)) {
    node_ptr section = car(l);
    switch (node_get_type(section)) {
      case VAR:
        for (node_ptr v = car(section); v != nullptr; v = cdr(v)) {
          node_ptr decl = car(v);  // name : type
          ZelkComponent_declare_symbol(self, NodeMgr_find_node(nodes, VAR, car(decl), cdr(decl)));
          ZelkComponent_declare_refinement_var(
              self, NodeMgr_find_node(nodes, VAR, NodeMgr_find_node(nodes, CONS, car(decl), cdr(decl)), nullptr));
        }
        break;
      case DEFINE:
        for (node_ptr d = car(section); d != nullptr; d = cdr(d)) {
          ZelkComponent_declare_refinement_define(self, NodeMgr_find_node(nodes, DEFINE, car(d), nullptr));
        }
        break;
      case INIT: ZelkComponent_add_init(self, car(section)); break;
      case TRANS: ZelkComponent_add_trans(self, car(section)); break;
      case INVAR: ZelkComponent_add_invar(self, car(section)); break;
      case JUSTICE: ZelkComponent_add_fairness(self, car(section)); break;
      default: break;
    }
    if (dumped == nullptr) continue;
    switch (node_get_type(section)) {
      case INIT: FlatHierarchy_add_init(dumped, car(section)); break;
      case TRANS: FlatHierarchy_add_trans(dumped, car(section)); break;
      case INVAR: FlatHierarchy_add_invar(dumped, car(section)); break;
      case JUSTICE:
        FlatHierarchy_set_justice(dumped, NodeMgr_cons(nodes, car(section), FlatHierarchy_get_justice(dumped)));
        break;
      default: break;
    }
  }
  if (dumped != nullptr) {
    dump_translation(self, dumped);
    FlatHierarchy_destroy(dumped);
  }
  // Behaviour holds state variables only: an input or frozen variable of
  // the refinement layer has no place in it.
  SymbLayer_ptr layer = SymbTable_get_layer(ZelkComponent_get_symb_table(self), ZELK_REFINEMENT_LAYER);
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_INPUT_VAR | STT_FROZEN_VAR); !SymbLayer_iter_is_end(layer, &it);
       SymbLayer_iter_next(layer, &it)) {
    char* name = Zelk_sprint(env, SymbLayer_iter_get_symbol(layer, &it));
    Zelk_warning_or_error_message(env, true, "Unmanaged symbol %s in %s\n", name, "ZelkComponent_constraint2behaviour");
    free(name);
  }
  ZelkComponent_set_constraint(self, ExprMgr_true(exprs));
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
