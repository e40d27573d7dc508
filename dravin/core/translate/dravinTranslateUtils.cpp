// Translation utilities: moving symbols, events, constraints and process
// hierarchies into a destination environment.
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/translate/dravinTranslateUtils.h"

#include <cstring>
#include <vector>

#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Rebuilds pieces of a model from one environment in another and records which symbol became
// which. Expressions cross over through port, and new nodes are then made with the destination's
// managers. Symbols and event variables are paired in a translation map; the event pairs must be
// there before the events are declared, since the declaration reads its targets from the map. A
// process hierarchy is ported section by section, combined with a stuttering condition or the
// synchronisation, and has its per-variable constraints computed last, once its sections are in
// place.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

node_ptr port(TarvoEnv_ptr src, TarvoEnv_ptr dst, node_ptr e) { return E2E_port_node(src, dst, e); }

node_ptr normalize(TarvoEnv_ptr env, node_ptr e)
{
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), e);
}

// A null section means no constraint, so it counts as true just like an explicit TRUE node. FALSE
// and every other expression do not.
bool is_true(node_ptr e) { return e == nullptr || node_get_type(e) == TRUEEXP; }

// Collects the EQDEF nodes of an assignment body (AND trees or cons lists).
void collect_assigns(node_ptr body, std::vector<node_ptr>& out)
{
  if (body == nullptr) return;
  switch (node_get_type(body)) {
    case EQDEF: out.push_back(body); return;
    // The left child is visited before the right one, so AND(x := 1, AND(y := 2, z := 3)) yields
    // x, y, z in that order. Repeated assignments are kept.
    case AND:
    case CONS:
      collect_assigns(car(body), out);
      collect_assigns(cdr(body), out);
      return;
    default: return;
  }
}

}  // namespace

// The unnamed last parameter is there to fit DravinTranslateAssignCopyFun; this copy needs no
// extra data, and both sides must already be destination nodes.
node_ptr dravin_translate_utils_copy_assign(TarvoEnv_ptr dst, node_ptr lhs, node_ptr rhs, void*)
{
  return NodeMgr_find_node(nodes_of(dst), EQDEF, lhs, rhs);
}

node_ptr dravin_translate_utils_copy_assign_list(TarvoEnv_ptr src, TarvoEnv_ptr dst, node_ptr section,
                                                 DravinTranslateAssignCopyFun copy, void* data)
{
  NodeMgr_ptr nodes = nodes_of(dst);
  std::vector<node_ptr> assigns;
  // Each list element is a pair whose right child is an assignment body; the left child is not
  // read and null elements are passed over.
  for (node_ptr l = section; l != nullptr; l = cdr(l))
    if (car(l) != nullptr) collect_assigns(cdr(car(l)), assigns);
  // The copy function sees the assignments in source order.
  std::vector<node_ptr> copies;
  for (node_ptr a : assigns) copies.push_back(copy(dst, port(src, dst, car(a)), port(src, dst, cdr(a)), data));
  // Folding from the back keeps the order: a1, a2, a3 become AND(a1, AND(a2, a3)), and a single
  // assignment stays without an AND. With no assignments the body stays null, yet the one-element
  // list is still returned.
  node_ptr body = nullptr;
  for (auto it = copies.rbegin(); it != copies.rend(); ++it)
    body = body == nullptr ? *it : NodeMgr_find_node(nodes, AND, *it, body);
  return NodeMgr_cons(nodes, NodeMgr_cons(nodes, nullptr, body), nullptr);
}

node_ptr dravin_translate_utils_add_time_to_condition(TarvoEnv_ptr env, node_ptr condition, node_ptr p1, node_ptr p2)
{
  ExprMgr_ptr exprs = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  node_ptr time_eq = ExprMgr_equal(exprs, dravin_utils_get_time_var(env, p1), dravin_utils_get_time_var(env, p2), st);
  if (condition == nullptr) return time_eq;
  // The pair is turned into an equality before the conjunction, since a CONS node is not a boolean
  // expression. The condition (a . b) gives a = b and then the time equality.
  if (node_get_type(condition) == CONS) condition = ExprMgr_equal(exprs, car(condition), cdr(condition), st);
  return ExprMgr_and(exprs, condition, time_eq);
}

// Justice is not refused here because dravin_translate_utils_copy_hierarchy carries it over. The
// environment passed is the one whose error manager reports the problem.
void dravin_translate_utils_has_unsup_section(TarvoEnv_ptr env, FlatHierarchy_ptr fh, const char* translation)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (FlatHierarchy_get_compassion(fh) != nullptr)
    ErrorMgr_internal_error(errors, "Compassion constraints are not handled in the %s translation!\n", translation);
  if (FlatHierarchy_get_preds(fh) != nullptr)
    ErrorMgr_internal_error(errors, "Pred constraints are not handled in the %s translation!\n", translation);
  if (FlatHierarchy_get_mirrors(fh) != nullptr)
    ErrorMgr_internal_error(errors, "Mirror constraints are not handled in the %s translation!\n", translation);
}

void dravin_translate_utils_map_events(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinNetwork_ptr network,
                                       DravinTranslateMap_ptr map, node_ptr dst_event_symbol)
{
  // The source event symbol comes from the network, while the caller chooses the destination one.
  // Nothing is declared here; dravin_translate_utils_declare_events later skips any variable that
  // has no pair in the map.
  node_ptr src_symbol = DravinNetworkAsync_get_event_symbol(network);
  for (DravinNetworkIter it = DravinNetworkIter_get_first(network, DRAVIN_NET_ITER_NAMED);
       !DravinNetworkIter_is_end(it); DravinNetworkIter_get_next(&it)) {
    node_ptr name = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
    node_ptr src_var = dravin_utils_get_event_var_from_symbol(src, name, src_symbol);
    node_ptr dst_var = dravin_utils_get_event_var_from_symbol(dst, port(src, dst, name), dst_event_symbol);
    DravinTranslateMap_add_symb_bijection(map, src_var, dst_var);
  }
}

void dravin_translate_utils_declare_events(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinTranslateMap_ptr map,
                                           Set_t events, node_ptr new_value)
{
  SymbTable_ptr src_st = st_of(src);
  SymbTable_ptr dst_st = st_of(dst);
  NodeMgr_ptr nodes = nodes_of(dst);
  // Remembers the layer of the previous variable, so that a run of variables from one layer avoids
  // a lookup in the whole table.
  SymbLayer_ptr last_layer = nullptr;
  SET_FOREACH(events, it) {
    auto var = (node_ptr)Set_GetMember(events, it);
    node_ptr dst_var = DravinTranslateMap_get_dst_symbol(map, var);
    if (dst_var == nullptr) continue;
    SymbLayer_ptr src_layer = nullptr;
    if (last_layer != nullptr && SymbLayer_is_symbol_in_layer(last_layer, var)) src_layer = last_layer;
    else if (SymbTable_is_symbol_declared(src_st, var)) src_layer = SymbTable_symbol_get_layer(src_st, var);
    // This becomes null after an undeclared variable, and the next variable then starts again from
    // the table.
    last_layer = src_layer;
    SymbLayer_ptr layer;
    // A variable that the source table does not know has no layer to imitate, so it goes to the
    // layer named model, created at need.
    if (src_layer == nullptr) {
      layer = SymbTable_get_layer(dst_st, "model");
      if (layer == nullptr) layer = SymbTable_create_layer(dst_st, "model", SYMB_LAYER_POS_BOTTOM);
    } else {
      // Otherwise the destination layer takes the source layer's name. If it has to be created, it
      // also gets the same insertion policy and the same class, when there is one.
      const char* name = SymbLayer_get_name(src_layer);
      layer = SymbTable_get_layer(dst_st, name);
      if (layer == nullptr) {
        layer = SymbTable_create_layer(dst_st, name, SymbLayer_get_insert_policy(src_layer));
        const char* cls = SymbTable_get_class_of_layer(src_st, name);
        if (cls != nullptr) SymbTable_layer_add_to_class(dst_st, name, cls);
      }
    }
    // Stays null for an undeclared variable, whose destination type then holds the new value
    // alone.
    node_ptr values = nullptr;
    if (SymbTable_is_symbol_var(src_st, var)) {
      values = SymbType_get_enum_type_values(SymbTable_get_var_type(src_st, var));
    } else if (SymbTable_is_symbol_define(src_st, var)) {
      // A define stands for a single value, so its body becomes a one-element list. The list is
      // built with the source's nodes because the loop below still has to normalise and port its
      // elements.
      values = NodeMgr_cons(nodes_of(src), SymbTable_get_define_flatten_body(src_st, var), nullptr);
    } else if (SymbTable_is_symbol_declared(src_st, var)) {
      UTILS_UNREACHABLE();
    }
    node_ptr ported = nullptr;
    // Each value is put at the front, which reverses the list; reverse_ns then restores the source
    // order.
    for (node_ptr l = values; l != nullptr; l = cdr(l))
      ported = NodeMgr_find_node(nodes, CONS, port(src, dst, normalize(src, car(l))), ported);
    ported = reverse_ns(nodes, ported);
    // Constants are declared before the enumeration that uses them. The new value is the same for
    // all the events, so from the second variable on it is normally a constant already.
    if (!SymbTable_is_symbol_constant(dst_st, new_value)) SymbLayer_declare_constant(layer, new_value);
    // Numbers need no declaration, and values shared by several event variables are declared just
    // once.
    for (node_ptr l = ported; l != nullptr; l = cdr(l))
      if (node_get_type(car(l)) != NUMBER && !SymbTable_is_symbol_declared(dst_st, car(l)) &&
          SymbLayer_can_declare_constant(layer, car(l)))
        SymbLayer_declare_constant(layer, car(l));
    // With new value s and source values a, b the list grows as (s), (a s), (b a s), and the
    // reversal below gives (s a b). A source value equal to s is left out so that it does not
    // appear twice.
    node_ptr all = NodeMgr_find_node(nodes, CONS, new_value, nullptr);
    for (node_ptr l = ported; l != nullptr; l = cdr(l))
      if (car(l) != new_value) all = NodeMgr_find_node(nodes, CONS, car(l), all);
    // The new value first, then the source values in order.
    node_ptr ordered = nullptr;
    for (node_ptr l = all; l != nullptr; l = cdr(l)) ordered = NodeMgr_find_node(nodes, CONS, car(l), ordered);
    // A destination variable that already exists keeps its declaration and its type.
    if (!SymbTable_is_symbol_declared(dst_st, dst_var))
      SymbLayer_declare_input_var(layer, dst_var, SymbType_create(dst, SYMB_TYPE_ENUM, ordered));
  }
}

void dravin_translate_utils_copy_symbols(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinTranslateMap_ptr map, Set_t skip)
{
  SymbTable_ptr src_st = st_of(src);
  SymbTable_ptr dst_st = st_of(dst);
  // When both environments share one table there is nothing to copy, but the loop below still
  // runs, because later steps rely on the map having the pairs.
  if (src_st != dst_st) {
    SymbTable_set_default_layers_class_name(dst_st, SymbTable_get_default_layers_class_name(src_st));
    E2E_copy_table(src_st, dst_st, nullptr, skip);
  }
  SymbTableIter iter;
  for (SymbTable_gen_iter(src_st, &iter, STT_ALL); !SymbTable_iter_is_end(src_st, &iter);
       SymbTable_iter_next(src_st, &iter)) {
    node_ptr sym = SymbTable_iter_get_symbol(src_st, &iter);
    // Membership is tested on source nodes. A skipped symbol is neither copied nor paired, so its
    // pair has to come from elsewhere, as dravin_translate_utils_map_events does for event
    // variables.
    if (skip != nullptr && Set_IsMember(skip, (Set_Element_t)sym)) continue;
    DravinTranslateMap_add_symb_bijection(map, sym, port(src, dst, sym));
  }
}

void dravin_translate_utils_copy_sync(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinNetwork_ptr src_net,
                                      DravinNetwork_ptr dst_net, bool add_time)
{
  for (DravinSyncIter it = DravinSyncIter_get_first(src_net, DRAVIN_SYNC_ITER_ALL); !DravinSyncIter_is_end(it);
       it = DravinSyncIter_get_next(it)) {
    node_ptr s = DravinSyncIter_get_sync(it);
    // The type is checked before the accessors below read the constraint as a synchronisation.
    if (node_get_type(s) != DRAVIN_SYNC && node_get_type(s) != DRAVIN_WEAK) UTILS_UNREACHABLE();
    node_ptr p1 = port(src, dst, dravin_expr_sync_get_p1_name(s));
    node_ptr p2 = port(src, dst, dravin_expr_sync_get_p2_name(s));
    node_ptr cond = port(src, dst, dravin_expr_sync_get_condition(s));
    // The time variables are looked up in the destination, so this needs the ported condition and
    // process names.
    if (add_time) cond = dravin_translate_utils_add_time_to_condition(dst, cond, p1, p2);
    node_ptr made;
    switch (node_get_type(s)) {
      case DRAVIN_SYNC:
        made = dravin_expr_sync(dst, p1, p2, port(src, dst, dravin_expr_strong_sync_get_p1_event(s)),
                                port(src, dst, dravin_expr_strong_sync_get_p2_event(s)), cond);
        break;
      case DRAVIN_WEAK: {
        // The can-do element is rebuilt from its four ported parts: the two expressions first,
        // then their guards.
        node_ptr cd = dravin_expr_weak_sync_get_can_do(s);
        node_ptr can_do = dravin_expr_can_do_elem(
            dst, port(src, dst, dravin_expr_can_do_get_e1(cd)), port(src, dst, dravin_expr_can_do_get_e2(cd)),
            port(src, dst, dravin_expr_can_do_get_guard1(cd)), port(src, dst, dravin_expr_can_do_get_guard2(cd)));
        made = dravin_expr_weak_sync(dst, p1, p2, can_do, cond);
        break;
      }
      default: UTILS_UNREACHABLE();
    }
    DravinNetworkAsync_add_sync(dst_net, made, false);
  }
}

void dravin_translate_utils_calc_var_cons(FlatHierarchy_ptr fh)
{
  // Without this, constraints computed from earlier contents would remain beside the new ones.
  // Because it also drops the assignments, they are put back at the end, which requires the
  // assignment section to be set before the call.
  FlatHierarchy_clear_var_expr_associations(fh);
  FlatHierarchy_calculate_vars_constraints(fh);
  // The associations hold the assignments too: those of the assignment
  // section come back (the first one of a left side wins).
  std::vector<node_ptr> assigns;
  for (node_ptr l = FlatHierarchy_get_assign(fh); l != nullptr; l = cdr(l))
    if (car(l) != nullptr) collect_assigns(cdr(car(l)), assigns);
  // For x := 1 followed by x := 2, the lookup finds the first, so x := 1 stays.
  for (node_ptr a : assigns)
    if (FlatHierarchy_lookup_assign(fh, car(a)) == nullptr) FlatHierarchy_insert_assign(fh, car(a), cdr(a));
}

void dravin_translate_utils_copy_justice(TarvoEnv_ptr src, TarvoEnv_ptr dst, NodeMgr_ptr nodes,
                                         FlatHierarchy_ptr src_fh, FlatHierarchy_ptr dst_fh)
{
  std::vector<node_ptr> items;
  for (node_ptr l = FlatHierarchy_get_justice(src_fh); l != nullptr; l = cdr(l)) items.push_back(car(l));
  node_ptr list = nullptr;
  // Prepending from the back keeps the source order: j1, j2 give the list (j1 j2). An empty source
  // list sets null.
  for (auto it = items.rbegin(); it != items.rend(); ++it) list = NodeMgr_cons(nodes, port(src, dst, *it), list);
  FlatHierarchy_set_justice(dst_fh, list);
}

node_ptr dravin_translate_utils_frame_conditions(TarvoEnv_ptr env, Set_t vars)
{
  ExprMgr_ptr exprs = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  node_ptr result = ExprMgr_true(exprs);
  SET_FOREACH(vars, it) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    // Variables that need no frame condition are free to change during a stutter. The set must
    // hold symbols of this environment, which is why dravin_translate_utils_copy_hierarchy passes
    // the ported set.
    if (!dravin_utils_var_needs_fc(st, v)) continue;
    result = ExprMgr_and(exprs, dravin_utils_create_fc(v, nullptr, false, st), result);
  }
  return result;
}

FlatHierarchy_ptr dravin_translate_utils_copy_hierarchy(TarvoEnv_ptr src, TarvoEnv_ptr dst, FlatHierarchy_ptr src_fh,
                                                        node_ptr name, Set_t vars, node_ptr event_symbol,
                                                        node_ptr sync)
{
  SymbTable_ptr dst_st = st_of(dst);
  ExprMgr_ptr exprs = exprs_of(dst);
  FlatHierarchy_ptr fh = FlatHierarchy_create(dst_st);
  node_ptr P = port(src, dst, name);
  Set_t V = E2E_port_node_set(src, dst, vars);
  dravin_translate_utils_has_unsup_section(src, src_fh, "ASYNC2SYNC");
  node_ptr init = port(src, dst, FlatHierarchy_get_init(src_fh));
  node_ptr invar = port(src, dst, FlatHierarchy_get_invar(src_fh));
  node_ptr trans = port(src, dst, FlatHierarchy_get_trans(src_fh));
  // Gives a missing section the value TRUE, so that the conjunctions below always get an
  // expression.
  auto t = [&](node_ptr e) { return e == nullptr ? ExprMgr_true(exprs) : e; };
  // N stays null for a named process: its invariant moves into the initial condition and the
  // transition, and no invariant section is set.
  node_ptr I, N = nullptr, T;
  if (P != nullptr) {
    // S holds when the process's event variable has the stutter value, so T below chooses between
    // standing still and moving.
    node_ptr S = dravin_utils_get_event_eq(dst, P, event_symbol, dravin_utils_get_stutter_event_value(dst));
    I = ExprMgr_and(exprs, t(init), t(invar));
    // For next(x) = x + 1 with invariant x < 5, a move requires next(x) = x + 1, x < 5 and next(x)
    // < 5, while a stutter requires next(x) = x. The invariant is asked of both ends of a move,
    // since no section of its own enforces it.
    node_ptr moving = ExprMgr_and(exprs, t(trans), ExprMgr_and(exprs, t(invar), ExprMgr_next(exprs, t(invar), dst_st)));
    T = ExprMgr_and(exprs, ExprMgr_implies(exprs, S, dravin_translate_utils_frame_conditions(dst, V)),
                    ExprMgr_implies(exprs, ExprMgr_not(exprs, S), moving));
  } else {
    // A null name marks the main process. It does not stutter, so its sections stay as they are
    // and its variables get no frame conditions.
    I = t(init);
    N = t(invar);
    T = ExprMgr_and(exprs, t(trans), t(sync));
  }
  if (!is_true(I)) FlatHierarchy_set_init(fh, I);
  if (N != nullptr && !is_true(N)) FlatHierarchy_set_invar(fh, N);
  if (!is_true(T)) FlatHierarchy_set_trans(fh, T);
  FlatHierarchy_set_assign(fh, dravin_translate_utils_copy_assign_list(src, dst, FlatHierarchy_get_assign(src_fh),
                                                                       dravin_translate_utils_copy_assign, nullptr));
  if (FlatHierarchy_get_justice(src_fh) != nullptr)
    dravin_translate_utils_copy_justice(src, dst, nodes_of(dst), src_fh, fh);
  dravin_utils_declare_hierarchy_vars(dst, fh, V);
  // Runs after init, invar, trans and the assignments are set, because it derives the constraints
  // from what the hierarchy holds.
  dravin_translate_utils_calc_var_cons(fh);
  // The ported set was made for this call, so it is released here; the caller's set is untouched.
  Set_ReleaseSet(V);
  return fh;
}

SexpFsm_ptr dravin_translate_utils_copy_fsm(TarvoEnv_ptr src, TarvoEnv_ptr dst, SexpFsm_ptr fsm, node_ptr name,
                                            Set_t vars, node_ptr event_symbol, node_ptr sync)
{
  FlatHierarchy_ptr fh =
      dravin_translate_utils_copy_hierarchy(src, dst, SexpFsm_get_hierarchy(fsm), name, vars, event_symbol, sync);
  SexpFsm_ptr copy = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  // The hierarchy only serves to build the machine and ends here, so the machine must not keep a
  // pointer to it. The caller receives the machine.
  FlatHierarchy_destroy(fh);
  return copy;
}
