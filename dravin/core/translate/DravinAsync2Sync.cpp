// Asynchronous to synchronous (and to stuttering) translation.
#include "dravin/core/translate/DravinAsync2Sync.h"

#include <vector>

#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Translates a discrete asynchronous network into a synchronous one, or into an asynchronous one
// whose processes may stutter. Both steps are built by make_step and differ only in their
// translate function. Each declares the destination symbols and fills the shared map first, then
// creates the new network, copies the processes into it and hands it to the base as the
// destination model. The synchronous step folds the synchronisations into one formula carried by
// the main process, while the stuttering step copies them as constraints of the network.
// Properties and synchronisation vectors are translated separately, on request.
struct DravinAsync2SyncOpt_TAG : DravinTranslateOpt_TAG {
  bool step_semantics;
  bool avoid_stuttering;
};

namespace {

void opt_finalize(Object_ptr o, void*)
{
  dravin_translate_opt_deinit(DRAVIN_TRANSLATE_OPT(o));
  // The cast restores the concrete type allocated by DravinAsync2SyncOpt_create, so that new and
  // delete match; the base part is deinitialised before its memory goes.
  delete (DravinAsync2SyncOpt_ptr)o;
}

// Only the two flags are carried over, through the constructor. A field added to the struct has to
// be passed here as well, or copies silently lose it.
Object_ptr opt_copy(const Object_ptr o)
{
  auto self = (DravinAsync2SyncOpt_ptr)o;
  return OBJECT(DravinAsync2SyncOpt_create(self->step_semantics, self->avoid_stuttering));
}

// Unchecked cast; the result may be null, and the readers below then act as if both flags were
// false.
DravinAsync2SyncOpt_ptr opt_of(DravinTranslateBase_ptr self) { return (DravinAsync2SyncOpt_ptr)self->opt; }
DravinNetwork_ptr src_net(DravinTranslateBase_ptr self) { return (DravinNetwork_ptr)self->src_model; }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }


// (p.s = value) in the destination, unsimplified.
node_ptr event_eq(TarvoEnv_ptr env, node_ptr p, node_ptr symbol, node_ptr value)
{
  return dravin_utils_get_event_eq(env, p, symbol, value);
}

// The condition of a constraint in the destination.
node_ptr condition_of(TarvoEnv_ptr dst, node_ptr cond, node_ptr p1, node_ptr p2)
{
  ExprMgr_ptr exprs = exprs_of(dst);
  // No condition means no restriction: the implications built on it become trivially true.
  if (cond == nullptr) return ExprMgr_true(exprs);
  SymbTable_ptr st = st_of(dst);
  // A CONS holds one expression per process, each with names local to its own side, so the two are
  // flattened in different contexts before being equated. For (x . y) between P and Q the result
  // is P.x = Q.y.
  if (node_get_type(cond) == CONS)
    return ExprMgr_equal(exprs, Compile_FlattenSexp(st, car(cond), p1), Compile_FlattenSexp(st, cdr(cond), p2), st);
  // Other conditions are used without flattening, so their names must already be resolved.
  return cond;
}

// Declares the destination symbols and records the symbol pairs; the
// destination event symbol comes back.
node_ptr copy_symbols(DravinTranslateBase_ptr self, bool create_model_layer)
{
  TarvoEnv_ptr src = self->src_env;
  TarvoEnv_ptr dst = self->dst_env;
  DravinNetwork_ptr S = src_net(self);
  Set_t E = DravinNetworkAsync_get_event_vars(S);
  node_ptr s = E2E_port_node(src, dst, DravinNetworkAsync_get_event_symbol(S));
  // The event pairs are recorded before the declarations, which take the same map.
  dravin_translate_utils_map_events(src, dst, S, self->map, s);
  SymbTable_ptr dst_st = st_of(dst);
  // An existing model layer is kept. A new one takes over the insert policy of the source layer,
  // so that both environments order their layers alike, and goes to the bottom when the source has
  // none.
  if (create_model_layer && SymbTable_get_layer(dst_st, "model") == nullptr) {
    SymbLayer_ptr src_model = SymbTable_get_layer(st_of(src), "model");
    SymbTable_create_layer(dst_st, "model",
                           src_model != nullptr ? SymbLayer_get_insert_policy(src_model) : SYMB_LAYER_POS_BOTTOM);
  }
  // Event variables are declared apart from the other symbols because their destination type also
  // needs the stutter value. Both calls take E, so it is released only after the second.
  dravin_translate_utils_declare_events(src, dst, self->map, E, dravin_utils_get_stutter_event_value(dst));
  dravin_translate_utils_copy_symbols(src, dst, self->map, E);
  Set_ReleaseSet(E);
  return s;
}

// Copies every process into `N`: named processes get stuttering semantics,
// the main one carries `sync` in its transition relation.
void copy_processes(DravinTranslateBase_ptr self, DravinNetwork_ptr N, node_ptr s, node_ptr sync)
{
  TarvoEnv_ptr src = self->src_env;
  TarvoEnv_ptr dst = self->dst_env;
  DravinNetwork_ptr S = src_net(self);
  for (DravinNetworkIter it = DravinNetworkIter_get_first(S, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr p = DravinNetworkIter_get_proc(it);
    // The unchecked casts here rely on the precondition that the network is discrete.
    SexpFsm_ptr fsm = DravinNetworkProcDisc_get_fsm((DravinNetworkProcDisc_ptr)p);
    node_ptr name = DravinNetworkProcess_get_name(p);
    Set_t vars = DravinNetworkProcess_get_proc_vars(p);
    FlatHierarchy_ptr fh =
        dravin_translate_utils_copy_hierarchy(src, dst, SexpFsm_get_hierarchy(fsm), name, vars, s, sync);
    Set_t dst_vars = E2E_port_node_set(src, dst, vars);
    DravinNetworkProcDisc_ptr q = DravinNetworkProcDisc_create(dst, E2E_port_node(src, dst, name), dst_vars);
    Set_ReleaseSet(dst_vars);
    // The machine is built from the hierarchy before the hierarchy is destroyed; nothing later in
    // the loop may use fh.
    DravinNetworkProcDisc_create_fsm(q, fh, FlatHierarchy_get_vars(fh));
    FlatHierarchy_destroy(fh);
    DravinNetwork_add_process(N, DRAVIN_NETWORK_PROCESS(q));
  }
}

// The symbols must come first: encoding the synchronisations flattens guards and conditions
// against the destination symbol table, and that formula must in turn exist before the processes
// are copied, since the main one takes it in.
void a2s_translate(DravinTranslateBase_ptr self)
{
  node_ptr s = copy_symbols(self, true);
  DravinNetwork_ptr N = DravinNetworkDiscSync_create(self->dst_env);
  node_ptr C = DravinAsync2Sync_encode_sync(self, s);
  copy_processes(self, N, s, C);
  dravin_translate_base_set_dst_model(self, N);
}

// The formula passed for the main process is plain true, because the synchronisations stay
// constraints of the network here; adding them to the transition relation too would state them
// twice.
void stutter_translate(DravinTranslateBase_ptr self)
{
  node_ptr s = copy_symbols(self, false);
  DravinNetwork_ptr N = DravinNetworkDiscAsync_create(self->dst_env, s);
  copy_processes(self, N, s, ExprMgr_true(exprs_of(self->dst_env)));
  dravin_translate_utils_copy_sync(self->src_env, self->dst_env, src_net(self), N, false);
  // Refreshed only once the network holds both its processes and its synchronisations.
  DravinNetworkAsync_update_matrix(N);
  dravin_translate_base_set_dst_model(self, N);
}

Prop_ptr a2s_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop)
{
  // A property already translated gives back its earlier copy, so repeated calls create no
  // duplicates.
  Prop_ptr known = DravinTranslateMap_get_dst_prop(self->map, prop);
  if (known != nullptr) return known;
  const PropType type = Prop_get_type(prop);
  if (type != Prop_Ltl && type != Prop_Invar) {
    StreamMgr_ptr streams = StreamMgr_of(self->src_env);
    StreamMgr_print_error(streams, "The following property is not currently supported by the async2sync process: \n");
    Prop_print(prop, StreamMgr_get_error_ostream(streams),
               (PropPrintFormat)get_prop_print_method(OptsHandler_of(self->src_env)));
    StreamMgr_print_error(streams, "Recall that the tool currently handles INVARPSEC and LTLSPEC properties\n");
    ErrorMgr_rpterr(ErrorMgr_of(self->src_env), "Unhandled property type\n");
  }
  Prop_ptr copy = dravin_env_utils_copy_prop(self->src_env, self->dst_env, prop);
  // Recording the pair is what lets the lookup at the top find this copy next time.
  DravinTranslateMap_add_prop_bijection(self->map, prop, copy);
  return copy;
}

bool not_abstract(DravinTranslateBase_ptr) { return false; }

void step_finalize(Object_ptr o, void*)
{
  dravin_translate_base_deinit(DRAVIN_TRANSLATE_BASE(o));
  // make_step allocates the plain base struct, so deleting through that type is exact. A step with
  // fields of its own would need its own finalizer.
  delete DRAVIN_TRANSLATE_BASE(o);
}

DravinTranslateBase_ptr make_step(TarvoEnv_ptr src_env, DravinNetwork_ptr network, DravinAsync2SyncOpt_ptr opt,
                                  DravinTranslateBase_translate_method translate)
{
  auto self = new DravinTranslateBase_TAG();
  // The base initialisation runs before the method pointers are set, so it cannot overwrite them.
  dravin_translate_base_init(self, src_env, network, opt, true);
  self->translate = translate;
  self->trans_prop = a2s_trans_prop;
  self->is_dst_abstract = not_abstract;
  self->finalize = step_finalize;
  return self;
}

}  // namespace

DravinAsync2SyncOpt_ptr DravinAsync2SyncOpt_create(bool step_semantics, bool avoid_stuttering)
{
  auto self = new DravinAsync2SyncOpt_TAG();
  dravin_translate_opt_init(self);
  self->step_semantics = step_semantics;
  self->avoid_stuttering = avoid_stuttering;
  self->finalize = opt_finalize;
  self->copy = opt_copy;
  return self;
}

void DravinAsync2SyncOpt_destroy(DravinAsync2SyncOpt_ptr self) { Object_destroy(OBJECT(self), nullptr); }
bool DravinAsync2SyncOpt_get_step_semantics(const DravinAsync2SyncOpt_ptr self) { return self->step_semantics; }
bool DravinAsync2SyncOpt_get_avoid_stuttering(const DravinAsync2SyncOpt_ptr self) { return self->avoid_stuttering; }
// Same field and same answer as the get_ form; the next one pairs up likewise.
bool DravinAsync2SyncOpt_is_step_semantics(const DravinAsync2SyncOpt_ptr self) { return self->step_semantics; }
bool DravinAsync2SyncOpt_is_avoid_stuttering(const DravinAsync2SyncOpt_ptr self) { return self->avoid_stuttering; }
void DravinAsync2SyncOpt_set_step_semantics(DravinAsync2SyncOpt_ptr self, bool v) { self->step_semantics = v; }
void DravinAsync2SyncOpt_set_avoid_stuttering(DravinAsync2SyncOpt_ptr self, bool v) { self->avoid_stuttering = v; }

DravinTranslateBase_ptr DravinAsync2Sync_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                                DravinAsync2SyncOpt_ptr opt)
{
  return make_step(src_env, network, opt, a2s_translate);
}

void DravinAsync2Sync_destroy(DravinTranslateBase_ptr self) { DravinTranslateBase_destroy(self); }

DravinTranslateBase_ptr DravinAsync2Stutter_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                                   DravinAsync2SyncOpt_ptr opt)
{
  return make_step(src_env, network, opt, stutter_translate);
}

void DravinAsync2Stutter_destroy(DravinTranslateBase_ptr self) { DravinTranslateBase_destroy(self); }

// Builds a conjunction that starts at true: one part per synchronisation, then the optional ban on
// global stuttering, then the interleaving rules. Source nodes are ported through P before they
// enter it. The destination symbols must already be declared.
node_ptr DravinAsync2Sync_encode_sync(DravinTranslateBase_ptr self, node_ptr s)
{
  TarvoEnv_ptr src = self->src_env;
  TarvoEnv_ptr dst = self->dst_env;
  DravinNetwork_ptr S = src_net(self);
  ExprMgr_ptr exprs = exprs_of(dst);
  node_ptr stutter = dravin_utils_get_stutter_event_value(dst);
  auto P = [&](node_ptr n) { return E2E_port_node(src, dst, n); };
  node_ptr C = ExprMgr_true(exprs);
  // This iterator is advanced by assigning the returned value, unlike the network iterators below,
  // which are advanced in place through a pointer.
  for (DravinSyncIter it = DravinSyncIter_get_first(S, DRAVIN_SYNC_ITER_ALL); !DravinSyncIter_is_end(it);
       it = DravinSyncIter_get_next(it)) {
    node_ptr sync = DravinSyncIter_get_sync(it);
    node_ptr p1 = P(dravin_expr_sync_get_p1_name(sync));
    node_ptr p2 = P(dravin_expr_sync_get_p2_name(sync));
    node_ptr cond = condition_of(dst, P(dravin_expr_sync_get_condition(sync)), p1, p2);
    switch (node_get_type(sync)) {
      case DRAVIN_SYNC: {
        node_ptr a1 = event_eq(dst, p1, s, P(dravin_expr_strong_sync_get_p1_event(sync)));
        node_ptr a2 = event_eq(dst, p2, s, P(dravin_expr_strong_sync_get_p2_event(sync)));
        // Both events happen together or not at all, so requiring the condition for a1 covers a2
        // too.
        C = ExprMgr_and(exprs, C, ExprMgr_and(exprs, ExprMgr_iff(exprs, a1, a2), ExprMgr_implies(exprs, a1, cond)));
        break;
      }
      case DRAVIN_WEAK: {
        node_ptr cd = dravin_expr_weak_sync_get_can_do(sync);
        SymbTable_ptr st = st_of(dst);
        node_ptr a1 = event_eq(dst, p1, s, P(dravin_expr_can_do_get_e1(cd)));
        node_ptr a2 = event_eq(dst, p2, s, P(dravin_expr_can_do_get_e2(cd)));
        node_ptr g1 = dravin_expr_can_do_get_guard1(cd);
        node_ptr g2 = dravin_expr_can_do_get_guard2(cd);
        // Each guard is flattened in its own process. A missing one counts as true, which makes
        // the two parts with a negated guard vacuous; with both missing, the events are tied
        // together as in a strong synchronisation.
        g1 = g1 == nullptr ? ExprMgr_true(exprs) : Compile_FlattenSexp(st, P(g1), p1);
        g2 = g2 == nullptr ? ExprMgr_true(exprs) : Compile_FlattenSexp(st, P(g2), p2);
        node_ptr z1 = event_eq(dst, p1, s, stutter);
        node_ptr z2 = event_eq(dst, p2, s, stutter);
        // The guards are crossed: whether the second process must join the first one's event
        // depends on g2, and the reverse on g1. With a1 true and g2 false, z2 is forced, so the
        // second process stutters while the first moves alone. As either event can occur without
        // the other, the condition is required for each.
        node_ptr parts[] = {
            ExprMgr_implies(exprs, ExprMgr_and(exprs, a1, g2), a2),
            ExprMgr_implies(exprs, ExprMgr_and(exprs, a2, g1), a1),
            ExprMgr_implies(exprs, ExprMgr_and(exprs, a1, ExprMgr_not(exprs, g2)), z2),
            ExprMgr_implies(exprs, ExprMgr_and(exprs, a2, ExprMgr_not(exprs, g1)), z1),
            ExprMgr_implies(exprs, a1, cond),
            ExprMgr_implies(exprs, a2, cond),
        };
        for (node_ptr part : parts) C = ExprMgr_and(exprs, C, part);
        break;
      }
      default: UTILS_UNREACHABLE();
    }
  }
  auto opt = opt_of(self);
  // Source names are kept, since the loops below compare them by pointer and query the source
  // network; they are ported only when an expression is built.
  std::vector<node_ptr> named;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(S, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it))
    named.push_back(DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it)));
  // Without named processes nothing can stutter: the disjunction would be
  // empty (FALSE) and leave the model without a single transition (the
  // model "INIT !x TRANS next(x) = !x INVARSPEC !x" of a lone main module
  // then never reached its violation).
  if (opt != nullptr && opt->avoid_stuttering && !named.empty()) {
    node_ptr some = ExprMgr_false(exprs);
    // For processes P and Q this gives "P does not stutter or Q does not stutter".
    for (node_ptr p : named) some = ExprMgr_or(exprs, some, ExprMgr_not(exprs, event_eq(dst, P(p), s, stutter)));
    C = ExprMgr_and(exprs, C, some);
  }
  // Step semantics ends here, without the interleaving rules, so unrelated processes may move in
  // the same step.
  if (opt != nullptr && opt->step_semantics) return C;
  SymbTable_ptr src_st = st_of(src);
  node_ptr src_symbol = DravinNetworkAsync_get_event_symbol(S);
  // Interleaving: when another process takes an event that p does not share, p must stutter. If Q
  // has events a, shared with P, and b, its own, the rule for P is "Q.b implies P stutters", and a
  // is left to the synchronisation part above. If nothing is collected, X stays false and the rule
  // holds trivially.
  for (node_ptr p : named) {
    node_ptr X = ExprMgr_false(exprs);
    for (node_ptr q : named) {
      if (q == p) continue;
      node_ptr qv = CompileFlatten_concat_contexts(src, q, src_symbol);
      // A process without an event variable has no event values to list.
      if (!SymbTable_is_symbol_var(src_st, qv)) continue;
      // The values come from the source declaration. Taking the destination's would bring in the
      // stutter value, and an idle q would then force p to be idle.
      for (node_ptr l = SymbType_get_enum_type_values(SymbTable_get_var_type(src_st, qv)); l != nullptr; l = cdr(l)) {
        if (DravinNetworkAsync_lookup_shared_event(S, q, car(l), p) != nullptr) continue;
        X = ExprMgr_or(exprs, X, event_eq(dst, P(q), s, P(car(l))));
      }
    }
    C = ExprMgr_and(exprs, C, ExprMgr_implies(exprs, X, event_eq(dst, P(p), s, stutter)));
  }
  return C;
}

Olist_ptr DravinAsync2Sync_translate_sync_vec(DravinTranslateBase_ptr self, Olist_ptr vector)
{
  TarvoEnv_ptr dst = self->dst_env;
  DravinNetwork_ptr S = src_net(self);
  node_ptr s = E2E_port_node(self->src_env, dst, DravinNetworkAsync_get_event_symbol(S));
  node_ptr stutter = dravin_utils_get_stutter_event_value(dst);
  // Completion appends to the lists of this new vector, already in destination nodes, and not to
  // the caller's.
  Olist_ptr out = dravin_env_utils_sync_vec_change_env(self->src_env, dst, vector);
  for (Oiter a = Olist_first(out); !Oiter_is_end(a); a = Oiter_next(a)) {
    auto alt = (Olist_ptr)Oiter_element(a);
    // Collected per alternative, before anything is appended to it. With processes P, Q and R, an
    // alternative that mentions only P gains one stutter entry for Q and one for R.
    Set_t mentioned = Set_MakeEmpty();
    for (Oiter p = Olist_first(alt); !Oiter_is_end(p); p = Oiter_next(p))
      mentioned = Set_AddMember(mentioned, (Set_Element_t)Pair_get_first((Pair_ptr)Oiter_element(p)));
    for (DravinNetworkIter it = DravinNetworkIter_get_first(S, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
         DravinNetworkIter_get_next(&it)) {
      node_ptr q = E2E_port_node(self->src_env, dst, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it)));
      // Members are destination nodes, so the name has to be ported before this test; a source
      // node would not match and would get a second entry.
      if (Set_IsMember(mentioned, (Set_Element_t)q)) continue;
      Olist_append(alt, Pair_create(q, event_eq(dst, q, s, stutter)));
    }
    Set_ReleaseSet(mentioned);
  }
  // The alternatives list the ways some process moves; unless stuttering is
  // avoided, the step in which every process stutters is one more (without
  // it a partitioned machine lost the states reached only by waiting: with a
  // process P whose only event is never possible, "TRANS EVENT = go -> FALSE",
  // and a main counter y, INVARSPEC y = 0 held). A network without named
  // processes has that one step only.
  auto opt = opt_of(self);
  // The flag must be read the same way as in DravinAsync2Sync_encode_sync: an all-stutter
  // alternative beside a formula that forbids it, or the reverse, would make the two disagree.
  // Without named processes the loop adds no pair, and the alternative appended is an empty list.
  if (opt == nullptr || !opt->avoid_stuttering || DravinNetwork_get_children_count(S) == 0) {
    Olist_ptr all_stutter = Olist_create();
    for (DravinNetworkIter it = DravinNetworkIter_get_first(S, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
         DravinNetworkIter_get_next(&it)) {
      node_ptr q = E2E_port_node(self->src_env, dst, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it)));
      Olist_append(all_stutter, Pair_create(q, event_eq(dst, q, s, stutter)));
    }
    Olist_append(out, all_stutter);
  }
  return out;
}
