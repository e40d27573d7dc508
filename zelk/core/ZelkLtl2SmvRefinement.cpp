// Subcontract guarantees as tableau behaviours of subcomponent instances.
// Invariant: between two obligations the component's symbol table has no
// tableau layer and its LTL-to-SMV behaviours are empty; a preparation
// declares each tableau symbol in exactly one instance's behaviour module.
#include "zelk/core/ZelkLtl2SmvRefinement.h"

#include <map>
#include <utility>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkAsyncSMV.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Tableau atom -> the instance whose behaviour module declares it.
using OwnerMap = std::map<node_ptr, node_ptr>;

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// Conjunctions with an empty side become their other side, at any depth.
node_ptr drop_empty_sides(NodeMgr_ptr nodes, node_ptr e)
{
  if (e == nullptr || node_get_type(e) != AND) return e;
  node_ptr l = drop_empty_sides(nodes, car(e));
  node_ptr r = drop_empty_sides(nodes, cdr(e));
  if (l == nullptr) return r;
  if (r == nullptr) return l;
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_find_node(nodes, AND, l, r);
}

// Declares in `module` every symbol of the tableau layer that no instance
// owns yet, by its base atom.
void declare_new_symbols(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, HrcNode_ptr module, node_ptr inst,
                         OwnerMap& owners)
{
  NodeMgr_ptr nodes = nodes_of(env);
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_ALL); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr s = SymbLayer_iter_get_symbol(layer, &iter);
    node_ptr name = Zelk_get_atom_from_symbol(s);
    if (!owners.emplace(name, inst).second) continue;
    auto typed = [&] { return NodeMgr_cons(nodes, name, SymbType_to_node(SymbTable_get_var_type(st, s), nodes)); };
    if (SymbTable_is_symbol_state_var(st, s)) {
      HrcNode_add_state_variable(module, typed());
    } else if (SymbTable_is_symbol_input_var(st, s)) {
      HrcNode_add_input_variable(module, typed());
    } else if (SymbTable_is_symbol_frozen_var(st, s)) {
      HrcNode_add_frozen_variable(module, typed());
    } else if (SymbTable_is_symbol_define(st, s)) {
      HrcNode_add_define(module, NodeMgr_cons(nodes, name, ZelkNode_remove_nil_context_from_expr(
                                                              env, SymbTable_get_define_body(st, s))));
    } else if (SymbTable_is_symbol_constant(st, s)) {
      HrcNode_add_constants(module, NodeMgr_cons(nodes, name, nullptr));
    } else {
      UTILS_UNREACHABLE();
    }
  }
}

// Files the tableau `fh` as LTL-to-SMV behaviours of instance `inst` of `c`.
void file_tableau(ZelkComponent_ptr c, node_ptr inst, FlatHierarchy_ptr fh, SymbLayer_ptr layer, OwnerMap& owners)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  auto clean = [&](node_ptr e) { return drop_empty_sides(nodes, ZelkNode_remove_nil_context_from_expr(env, e)); };
  if (node_ptr e = clean(FlatHierarchy_get_init(fh)); e != nullptr) ZelkComponent_add_ltl2smv_ref_init(c, inst, e);
  if (node_ptr e = clean(FlatHierarchy_get_trans(fh)); e != nullptr) ZelkComponent_add_ltl2smv_ref_trans(c, inst, e);
  if (node_ptr e = clean(FlatHierarchy_get_invar(fh)); e != nullptr) ZelkComponent_add_ltl2smv_ref_invar(c, inst, e);
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    if (car(l) != nullptr) {
      ZelkComponent_add_ltl2smv_ref_fairness(c, inst, ZelkNode_remove_nil_context_from_expr(env, car(l)));
    }
  }
  for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
    if (car(l) != nullptr) {
      ZelkComponent_add_ltl2smv_ref_compassion(c, inst, ZelkNode_remove_nil_context_from_expr(env, car(l)));
    }
  }
  HrcNode_ptr module = ZelkComponent_get_ltl2smv_ref_behaviors(c, inst);
  if (module != nullptr && layer != nullptr) {
    declare_new_symbols(env, ZelkComponent_get_symb_table(c), layer, module, inst, owners);
  }
}

// The tableau atoms of each instance, for the stuttering rewrite of an
// asynchronous component's behaviours (instance -> Olist of atoms).
void rewrite_for_stuttering(ZelkSpec_ptr spec, ZelkComponent_ptr c, const OwnerMap& owners)
{
  std::map<node_ptr, Olist_ptr> lists;
  for (const auto& [atom, inst] : owners) {
    Olist_ptr& l = lists[inst];
    if (l == nullptr) l = Olist_create();
    Olist_append(l, atom);
  }
  hash_ptr map = new_assoc();
  for (const auto& [inst, l] : lists) insert_assoc(map, inst, l);
  ZelkAsyncSMV_apply_refinement_behaviours(spec, c, map);
  free_assoc(map);
  for (const auto& [inst, l] : lists) Olist_destroy(l);
}

// Translates the guarantee of every entry of `subs` except `skip` and files
// it under the entry's instance; for an asynchronous component the filed
// behaviours are then rewritten so that they only move with their
// instance. The tableau layer is removed afterwards (also when the
// translation fails) when `remove_layer` holds.
void translate_subcontracts(ZelkSpec_ptr spec, ZelkComponent_ptr c, Olist_ptr subs, ZelkContract_ptr skip,
                            bool remove_layer)
{
  TarvoEnv_ptr env = env_of(c);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  OwnerMap owners;
  const bool ok = ErrorMgr_protect(errors, [&] {
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (ZelkContract_ptr)Oiter_element(it);
      if (skip != nullptr && ZelkContract_get_id(entry) == ZelkContract_get_id(skip)) continue;
      node_ptr g = ZelkComponent_apply_connection(c, ZelkContract_get_norm_guarantee(entry));
      FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(env, st, ZELK_LTL2SMV_REFINEMENT_LAYER, g, nullptr);
      node_ptr inst = ZelkNode_pop_context(env, ZelkContract_get_id(entry));
      file_tableau(c, inst, fh, SymbTable_get_layer(st, ZELK_LTL2SMV_REFINEMENT_LAYER), owners);
      FlatHierarchy_destroy(fh);
    }
    if (ZelkComponent_is_async(c)) rewrite_for_stuttering(spec, c, owners);
  });
  SymbLayer_ptr layer = SymbTable_get_layer(st, ZELK_LTL2SMV_REFINEMENT_LAYER);
  if (layer != nullptr && (remove_layer || !ok)) SymbTable_remove_layer(st, layer);
  if (!ok) {
    ZelkComponent_reset_ltl2smv_ref_behaviors(c);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void _ltl2smv_prep_comp_impl(RefinementChecker_ptr checker, ZelkComponent_ptr c, Olist_ptr subs)
{
  translate_subcontracts(RefinementChecker_get_zelk(checker), c, subs, nullptr, true);
}

void _ltl2smv_prep_comp_env(RefinementChecker_ptr checker, ZelkComponent_ptr c, ZelkContract_ptr sub, Olist_ptr subs)
{
  translate_subcontracts(RefinementChecker_get_zelk(checker), c, subs, sub, Olist_get_size(subs) > 1);
}

void _ltl2smv_reset_comp_impl(RefinementChecker_ptr, ZelkComponent_ptr c) { ZelkComponent_reset_ltl2smv_ref_behaviors(c); }
void _ltl2smv_reset_comp_env(RefinementChecker_ptr, ZelkComponent_ptr c) { ZelkComponent_reset_ltl2smv_ref_behaviors(c); }

// Instance context, then the component's connections.
node_ptr finish(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr po, node_ptr context)
{
  if (context != nullptr) {
    po = ZelkComponent_prefix_comp_vars(po, ZelkSpec_get_system_component(spec), context,
                                        ZelkComponent_get_symb_table(c));
  }
  return ZelkComponent_apply_connection(c, po);
}

// Not (A -> G) under the component's CONSTRAINT: the subcontracts are in
// the model as tableaux.
node_ptr _ltl2smv_build_po_impl(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k, node_ptr context,
                               Olist_ptr)
{
  ExprMgr_ptr exprs = exprs_of(env_of(spec));
  node_ptr po = ExprMgr_and(exprs, ExprMgr_not(exprs, ZelkContract_get_norm_guarantee(k)),
                            ZelkComponent_get_constraint(c));
  return finish(spec, c, po, context);
}

// The refined contract's assumption and the negated assumption of the
// subcontract, under the CONSTRAINT; the other subcontracts' guarantees are
// tableaux in the model.
node_ptr _ltl2smv_build_po_env(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k, ZelkContract_ptr sub,
                              node_ptr context, Olist_ptr)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = exprs_of(env);
  node_ptr negated = ExprMgr_not(exprs, ZelkContract_get_assumption(sub));
  if (ZelkComponent_is_async(c)) {
    // The subcontract's assumption read at its instance's moving steps.
    node_ptr inst = ZelkNode_pop_context(env, ZelkContract_get_id(sub));
    ZelkComponent_ptr type = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, inst);
    ZelkContract_ptr original =
        type != nullptr ? ZelkComponent_get_contract(type, ZelkNode_uncontextualize_symbol(env, ZelkContract_get_id(sub)))
                        : nullptr;
    if (original != nullptr) {
      negated = ZelkComponent_prefix_comp_vars(
          ZelkAsync_rewrite_with_stuttering(type, ExprMgr_not(exprs, ZelkContract_get_assumption(original))), type,
          inst, ZelkComponent_get_symb_table(c));
    }
  }
  node_ptr po = ExprMgr_and(exprs, ZelkContract_get_assumption(k), negated);
  po = ExprMgr_and(exprs, po, ZelkComponent_get_constraint(c));
  return finish(spec, c, po, context);
}

constexpr RefinementCheckerHooks kHooks{_ltl2smv_prep_comp_impl, _ltl2smv_reset_comp_impl, _ltl2smv_prep_comp_env,
                                        _ltl2smv_reset_comp_env,  _ltl2smv_build_po_impl,   _ltl2smv_build_po_env};

}  // namespace

void ZelkLtl2SmvRefinement_enable_checker(RefinementChecker_ptr checker)
{
  RefinementChecker_set_hooks(checker, &kHooks);
}
