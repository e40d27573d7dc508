// Asynchronous networks: constraints, matrix, alphabets, shared behaviours
// and the list of every way events fire together.
#include "dravin/core/network/DravinNetworkAsync.h"

#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/network/DravinNetwork_private.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Extends the base network with synchronisation constraints and a matrix derived from them, and
// works out which events of the processes fire together. Adding a process or a constraint only
// marks the matrix stale; DravinNetworkAsync_update_matrix rebuilds it, and the queries read it as
// it stands, so an update must come between additions and queries. Alphabets come from each
// process's event variable, are split into shared and local events by the matrix, and feed the
// list of joint events and the simplified transitions. The casts to the asynchronous type are
// unchecked, so these functions accept only networks made by make_async.
DravinNetworkAsync_TAG* as_async(DravinNetwork_ptr n) { return static_cast<DravinNetworkAsync_TAG*>(n); }

void async_finalize(Object_ptr object, void*)
{
  auto self = as_async((DravinNetwork_ptr)object);
  // The parts added by this class go first, then the base part with its processes. The constraint
  // list is destroyed without touching the constraint nodes in it.
  DravinNetworkMatrix_destroy(self->matrix);
  Olist_destroy(self->constraints);
  dravin_network_deinit(self);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

// As the base, then the matrix no longer reflects the processes.
void async_add_process(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  dravin_network_add_process(self, process);
  // Without this, the next DravinNetworkAsync_update_matrix would return early and the new process
  // would be absent from the matrix.
  as_async(self)->matrix_current = false;
}

bool disc_async_has_shared_behaviors(DravinNetwork_ptr self);
bool hybrid_async_has_shared_behaviors(DravinNetwork_ptr self);

// Runs the base init first because it fills every slot, then overrides the finalizer, the add
// method and, for discrete and hybrid networks, the shared-behaviour test. The plain asynchronous
// kind keeps the base test, which reports an error.
DravinNetwork_ptr make_async(TarvoEnv_ptr env, node_ptr event_symbol, DravinNetKind kind)
{
  auto self = new DravinNetworkAsync_TAG();
  dravin_network_init(self, env, kind);
  OBJECT(self)->finalize = async_finalize;
  self->add_process = async_add_process;
  if (kind == DravinNetKind::DiscAsync) self->has_shared_behaviors = disc_async_has_shared_behaviors;
  if (kind == DravinNetKind::HybridAsync) self->has_shared_behaviors = hybrid_async_has_shared_behaviors;
  self->event_symbol = event_symbol;
  self->constraints = Olist_create();
  Olist_ptr empty = Olist_create();
  self->matrix = DravinNetworkMatrix_create(env, empty, empty);
  Olist_destroy(empty);
  // An empty matrix is already right for a network with no processes and no constraints; the first
  // addition clears the flag.
  self->matrix_current = true;
  return self;
}

SymbTable_ptr st_of(DravinNetwork_ptr n) { return (SymbTable_ptr)TarvoEnv_get_value(n->env(), ENV_SYMB_TABLE); }
ExprMgr_ptr exprs_of(DravinNetwork_ptr n) { return (ExprMgr_ptr)TarvoEnv_get_value(n->env(), ENV_EXPR_MANAGER); }

node_ptr event_var(DravinNetwork_ptr n, node_ptr name)
{
  return dravin_utils_get_event_var_from_symbol(n->env(), name, as_async(n)->event_symbol);
}

// Does the expression of a process read a non-frozen variable that is not
// the process's own (any for the main process)?
bool shares_vars(DravinNetwork_ptr n, DravinNetworkProcess_ptr p, node_ptr e)
{
  // A missing or constantly true expression reads nothing, so the dependency computation is
  // skipped.
  if (e == nullptr || node_get_type(e) == TRUEEXP) return false;
  SymbTable_ptr st = st_of(n);
  Set_t deps = Formula_GetDependenciesByType(st, e, nullptr, (DependencyFilter)7, false);
  bool shared = false;
  SET_FOREACH(deps, it) {
    auto v = (node_ptr)Set_GetMember(deps, it);
    // For a process owning {x}, an expression over x and a non-frozen y skips x and stops at y
    // with true. If y is frozen the answer is false, as a value that never changes carries no
    // behaviour between processes. The main process has a null name, so this exemption never
    // applies to it.
    if (p->name != nullptr && Set_IsMember(p->vars, (Set_Element_t)v)) continue;
    if (!SymbTable_is_symbol_frozen_var(st, v)) {
      shared = true;
      // Leaves the loop instead of returning, so that the dependency set is released below.
      break;
    }
  }
  Set_ReleaseSet(deps);
  return shared;
}

}  // namespace

DravinNetwork_ptr DravinNetworkAsync_create(TarvoEnv_ptr env, node_ptr event_symbol)
{
  return make_async(env, event_symbol, DravinNetKind::Async);
}
DravinNetwork_ptr DravinNetworkDiscAsync_create(TarvoEnv_ptr env, node_ptr event_symbol)
{
  return make_async(env, event_symbol, DravinNetKind::DiscAsync);
}
DravinNetwork_ptr DravinNetworkHybridAsync_create(TarvoEnv_ptr env, node_ptr event_symbol)
{
  return make_async(env, event_symbol, DravinNetKind::HybridAsync);
}
void DravinNetworkAsync_destroy(DravinNetwork_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNetworkDiscAsync_destroy(DravinNetwork_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNetworkHybridAsync_destroy(DravinNetwork_ptr self) { Object_destroy(OBJECT(self), nullptr); }
bool DravinNetwork_is_async(const DravinNetwork_ptr self) { return dravin_network_is_async(self->kind); }
bool DravinNetwork_is_disc_async(const DravinNetwork_ptr self) { return self->kind == DravinNetKind::DiscAsync; }
bool DravinNetwork_is_hybrid_async(const DravinNetwork_ptr self) { return self->kind == DravinNetKind::HybridAsync; }

namespace {

// The machines of discrete processes: transition relation, then invariant.
bool disc_async_has_shared_behaviors(DravinNetwork_ptr self)
{
  // Main is visited too, so a network can share behaviour through it alone. Each process is cast
  // to the discrete type unchecked, which is why a discrete network must hold only discrete
  // processes.
  for (DravinNetworkIter it = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr p = DravinNetworkIter_get_proc(it);
    SexpFsm_ptr fsm = static_cast<DravinNetworkProcDisc_ptr>(p)->fsm;
    // A process built without its machine yet reads no variables (reading
    // the machine of a process made by DravinNetworkProcDisc_create alone
    // crashed).
    if (fsm == nullptr) continue;
    if (shares_vars(self, p, SexpFsm_get_trans(fsm)) || shares_vars(self, p, SexpFsm_get_invar(fsm))) return true;
  }
  return false;
}

// The automata of hybrid processes: transition, invariant, flow, justice,
// compassion, then the invariant and next assignments.
bool hybrid_async_has_shared_behaviors(DravinNetwork_ptr self)
{
  // Stops at the first expression that reads a foreign variable. The cast below needs each
  // process, main included, to be hybrid.
  for (DravinNetworkIter it = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr p = DravinNetworkIter_get_proc(it);
    DravinSymbolicHA_ptr ha = static_cast<DravinNetworkProcHybrid_ptr>(p)->sha;
    for (node_ptr e : {DravinSymbolicHA_get_trans_expr(ha), DravinSymbolicHA_get_invar_expr(ha),
                       DravinSymbolicHA_get_flow_expr(ha), DravinSymbolicHA_get_justice_expr(ha),
                       DravinSymbolicHA_get_compassion_expr(ha)})
      if (shares_vars(self, p, e)) return true;
    for (int kind : {DRAVIN_SHA_INVAR_ASSIGN, DRAVIN_SHA_NEXT_ASSIGN})
      for (Oiter a = DravinSymbolicHAAssignIter_get_first(ha, kind); !DravinSymbolicHAAssignIter_is_end(a);
           a = DravinSymbolicHAAssignIter_get_next(a))
        if (shares_vars(self, p, (node_ptr)Pair_get_second(DravinSymbolicHAAssignIter_elem(a)))) return true;
  }
  return false;
}

}  // namespace

node_ptr DravinNetworkAsync_get_event_symbol(DravinNetwork_ptr self) { return as_async(self)->event_symbol; }
DravinNetworkMatrix_ptr DravinNetworkAsync_get_matrix(DravinNetwork_ptr self) { return as_async(self)->matrix; }

// Passing false for update_now lets a caller add many constraints and pay for one rebuild: ten
// additions followed by one DravinNetworkAsync_update_matrix rebuild once, not ten times.
void DravinNetworkAsync_add_sync(DravinNetwork_ptr self, node_ptr sync, bool update_now)
{
  Olist_append(as_async(self)->constraints, sync);
  // Must be cleared before the update below, which does nothing while the flag is set.
  as_async(self)->matrix_current = false;
  if (update_now) DravinNetworkAsync_update_matrix(self);
}

// Rebuilds from the complete constraint list and the names of the named processes in insertion
// order. The main process is left out, so it never takes part in synchronisation. Calling this on
// a current matrix costs nothing.
void DravinNetworkAsync_update_matrix(DravinNetwork_ptr self)
{
  auto a = as_async(self);
  if (a->matrix_current) return;
  Olist_ptr names = Olist_create();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it))
    Olist_append(names, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it)));
  DravinNetworkMatrix_update(a->matrix, a->constraints, names);
  Olist_destroy(names);
  a->matrix_current = true;
}

// The answer reflects the last rebuild of the matrix. DravinNetworkDiscAsync_get_disj_events reads
// null as p2 having no event tied to e1.
node_ptr DravinNetworkAsync_lookup_shared_event(DravinNetwork_ptr self, node_ptr p1, node_ptr e1, node_ptr p2)
{
  return DravinNetworkMatrix_lookup_shared_event(as_async(self)->matrix, p1, e1, p2);
}

node_ptr DravinNetworkAsync_get_shared_vars_eq(DravinNetwork_ptr self, node_ptr p1, node_ptr e1, int t1, node_ptr p2,
                                               node_ptr ignored, int t2)
{
  return DravinNetworkMatrix_get_shared_vars_eq(as_async(self)->matrix, p1, e1, t1, p2, ignored, t2);
}

// The caller releases the returned set, as DravinNetworkAsync_get_neighbor_processes does.
Set_t DravinNetworkAsync_get_neighbor_processes_name(DravinNetwork_ptr self, node_ptr name)
{
  return DravinNetworkMatrix_lookup_connected_process(as_async(self)->matrix, name);
}

// Turns the neighbour names into processes by scanning the named ones. The caller releases the new
// set, but the processes in it still belong to the network.
Set_t DravinNetworkAsync_get_neighbor_processes(DravinNetwork_ptr self, node_ptr name)
{
  Set_t names = DravinNetworkAsync_get_neighbor_processes_name(self, name);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(self->env(), ENV_NODE_NORMALIZER);
  Set_t out = Set_MakeEmpty();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    // The matrix keeps normalised names: each process is compared by its own
    // (a process whose name node is not the shared one was never found).
    DravinNetworkProcess_ptr p = DravinNetworkIter_get_proc(it);
    if (Set_IsMember(names, (Set_Element_t)MasterNormalizer_normalize_node(norm, p->name)))
      out = Set_AddMember(out, (Set_Element_t)p);
  }
  Set_ReleaseSet(names);
  return out;
}

node_ptr DravinNetworkAsync_get_proc_event_var(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  return event_var(self, process->name);
}

node_ptr DravinNetworkAsync_get_proc_event_var_by_name(DravinNetwork_ptr self, node_ptr name)
{
  return event_var(self, name);
}

// Covers the named processes only, so main contributes no event variable.
Set_t DravinNetworkAsync_get_event_vars(DravinNetwork_ptr self)
{
  Set_t out = Set_MakeEmpty();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it))
    out = Set_AddMember(out, (Set_Element_t)event_var(self, DravinNetworkIter_get_proc(it)->name));
  return out;
}

namespace {

// The events of a process; with `local`, those the matrix shares with no one.
Set_t alphabet(DravinNetwork_ptr self, DravinNetworkProcess_ptr p, bool local)
{
  SymbTable_ptr st = st_of(self);
  node_ptr v = event_var(self, p->name);
  Set_t out = Set_MakeEmpty();
  // A local alphabet depends on the matrix being current, while a full one never consults it. With
  // events {a, b} where only a is synchronised, the full alphabet is {a, b} and the local one is
  // {b}.
  auto keep = [&](node_ptr e) {
    if (!local || !DravinNetworkMatrix_is_event_shared(as_async(self)->matrix, p->name, e))
      out = Set_AddMember(out, (Set_Element_t)e);
  };
  // An event symbol declared as a variable offers each value of its enumeration. One that is a
  // define stands for a single fixed event, its flattened body. For any other symbol the alphabet
  // is empty.
  if (SymbTable_is_symbol_var(st, v)) {
    for (node_ptr l = SymbType_get_enum_type_values(SymbTable_get_var_type(st, v)); l != nullptr; l = cdr(l))
      keep(car(l));
  } else if (SymbTable_is_symbol_define(st, v)) {
    keep(SymbTable_get_define_flatten_body(st, v));
  }
  return out;
}

}  // namespace

Set_t DravinNetworkAsync_get_proc_alphabet(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  return alphabet(self, process, false);
}

Set_t DravinNetworkAsync_get_local_alphabet(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  return alphabet(self, process, true);
}

Olist_ptr DravinNetworkAsync_get_disj_events(DravinNetwork_ptr) { UTILS_UNREACHABLE(); }

// Visits each event of each named process and collects the partners the matrix ties to it. Take p1
// with events a and b, p2 with event c, and a strong constraint between a and c. Event a gives the
// alternative [p1=a, p2=c] and marks p2=c as seen; b is local and gives [p1=b]; when p2 is
// reached, c is skipped. The result has two alternatives, where without the marking the joint step
// would be listed twice.
Olist_ptr DravinNetworkDiscAsync_get_disj_events(DravinNetwork_ptr self)
{
  ExprMgr_ptr exprs = exprs_of(self);
  SymbTable_ptr st = st_of(self);
  DravinNetworkMatrix_ptr matrix = as_async(self)->matrix;
  node_ptr stutter = dravin_utils_get_stutter_event_value(self->env());
  Olist_ptr result = Olist_create();
  Set_t seen = Set_MakeEmpty();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr p = DravinNetworkIter_get_proc(it);
    node_ptr v = event_var(self, p->name);
    Set_t alpha = DravinNetworkAsync_get_proc_alphabet(self, p);
    Set_t local = DravinNetworkAsync_get_local_alphabet(self, p);
    SET_FOREACH(alpha, ei) {
      auto e = (node_ptr)Set_GetMember(alpha, ei);
      // Stuttering is not a step of its own, so it gets no alternative. The seen test uses the
      // equality node of variable and value, because two processes may use the same event value
      // and the value alone would confuse them.
      if (e == stutter || Set_IsMember(seen, (Set_Element_t)ExprMgr_equal(exprs, v, e, st))) continue;
      std::vector<std::pair<node_ptr, node_ptr>> parts{{p->name, e}};
      bool weak = false;
      // A local event has no partners, so it keeps its single part and goes straight to the strong
      // branch.
      if (!Set_IsMember(local, (Set_Element_t)e)) {
        for (DravinNetworkIter jt = DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_NAMED);
             !DravinNetworkIter_is_end(jt); DravinNetworkIter_get_next(&jt)) {
          node_ptr q = DravinNetworkIter_get_proc(jt)->name;
          // The loop does not leave out p itself; p stays listed once as long as the matrix gives
          // null for a process paired with itself.
          node_ptr f = DravinNetworkAsync_lookup_shared_event(self, p->name, e, q);
          if (f == nullptr) continue;
          parts.emplace_back(q, f);
          seen = Set_AddMember(seen, (Set_Element_t)ExprMgr_equal(exprs, event_var(self, q), f, st));
          // One weak link is enough to decide the branch, so later checks are skipped, but the
          // loop goes on because all the partners are still needed.
          if (!weak && DravinNetworkMatrix_sync_involves_weak(matrix, p->name, e, q) != 0) weak = true;
        }
      }
      // With a weak constraint a partner may or may not join, so one event can yield several
      // alternatives, and the matrix works them out. It is given pairs of process name and plain
      // event value, not equalities.
      if (weak) {
        Olist_ptr participants = Olist_create();
        for (auto& [q, f] : parts) Olist_append(participants, Pair_create(q, f));
        Olist_ptr alts = DravinNetworkMatrix_get_sync_vectors(matrix, participants);
        Olist_concat(result, alts);
        // Frees only the list that carried the alternatives; they now belong to the result.
        Olist_destroy(alts);
        // The participant pairs were made here just for the call, so they are destroyed here
        // before their list.
        for (Oiter pi = Olist_first(participants); !Oiter_is_end(pi); pi = Oiter_next(pi))
          Pair_destroy((Pair_ptr)Oiter_element(pi));
        Olist_destroy(participants);
      } else {
        // With strong constraints only, all the participants must move together, which makes
        // exactly one alternative. Its pairs hold the process name and the equality of its event
        // variable with the event.
        Olist_ptr alt = Olist_create();
        for (auto& [q, f] : parts) {
          // Each q is the name of a process met while iterating this same network, so the lookup
          // finds one.
          DravinNetworkProcess_ptr qp = DravinNetwork_find_process_by_name(self, q);
          Olist_append(alt, Pair_create(q, ExprMgr_equal(exprs, event_var(self, qp->name), f, st)));
        }
        Olist_append(result, alt);
      }
    }
    Set_ReleaseSet(alpha);
    Set_ReleaseSet(local);
  }
  Set_ReleaseSet(seen);
  return result;
}

// Restricts the process to steps labelled with one event. The result is cached in the process
// under the guard, so asking again for the same event is cheap. The process must be discrete and
// already have its machine.
node_ptr DravinNetworkDiscAsync_get_simpl_trans(DravinNetwork_ptr self, DravinNetworkProcess_ptr process, node_ptr event)
{
  node_ptr guard = ExprMgr_equal(exprs_of(self), event_var(self, process->name), event, st_of(self));
  return DravinNetworkProcDisc_get_simpl_trans(static_cast<DravinNetworkProcDisc_ptr>(process), guard);
}

// As for a single event, but the guard is a disjunction over the set, so one formula covers a step
// on any of its events.
node_ptr DravinNetworkDiscAsync_get_simpl_trans_set(DravinNetwork_ptr self, DravinNetworkProcess_ptr process,
                                                    Set_t events)
{
  node_ptr guard = dravin_utils_gen_disj_eq_var(self->env(), event_var(self, process->name), events);
  return DravinNetworkProcDisc_get_simpl_trans(static_cast<DravinNetworkProcDisc_ptr>(process), guard);
}

// Covers the steps the process can take without a partner, so the matrix must be current. Unlike
// the list of joint events, it does not filter out the stutter event when that is in the local
// alphabet.
node_ptr DravinNetworkDiscAsync_get_local_trans(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  Set_t local = DravinNetworkAsync_get_local_alphabet(self, process);
  node_ptr r = DravinNetworkDiscAsync_get_simpl_trans_set(self, process, local);
  Set_ReleaseSet(local);
  return r;
}

DravinNetworkProcDisc_ptr DravinNetworkDiscAsyncIter_get_proc(DravinNetworkIter iter)
{
  return static_cast<DravinNetworkProcDisc_ptr>(DravinNetworkIter_get_proc(iter));
}

DravinNetworkProcHybrid_ptr DravinNetworkHybridAsyncIter_get_proc(DravinNetworkIter iter)
{
  return static_cast<DravinNetworkProcHybrid_ptr>(DravinNetworkIter_get_proc(iter));
}

namespace {

// Reads the element at the position, so it must not be called at the end. A filter other than
// strong or weak admits every constraint.
bool admitted(const DravinSyncIter& it)
{
  const int type = node_get_type((node_ptr)Oiter_element(it.pos));
  switch (it.filter) {
    case DRAVIN_SYNC_ITER_STRONG: return type == DRAVIN_SYNC;
    case DRAVIN_SYNC_ITER_WEAK: return type == DRAVIN_WEAK;
    default: return true;
  }
}

// Keeps the rule the functions below depend on: an iterator is either at the end or on an admitted
// constraint. With constraints [strong, weak, strong] and the weak filter, the first stop is the
// second constraint and the next one is the end.
DravinSyncIter skip(DravinSyncIter it)
{
  while (!Oiter_is_end(it.pos) && !admitted(it)) it.pos = Oiter_next(it.pos);
  return it;
}

}  // namespace

DravinSyncIter DravinSyncIter_get_first(DravinNetwork_ptr network, int filter)
{
  return skip(DravinSyncIter{Olist_first(as_async(network)->constraints), filter});
}

// Returns the moved iterator and leaves the argument unchanged, so the caller must assign the
// result, unlike DravinNetworkIter_get_next, which moves its iterator in place.
DravinSyncIter DravinSyncIter_get_next(DravinSyncIter iter)
{
  iter.pos = Oiter_next(iter.pos);
  return skip(iter);
}

// A plain end test is enough, because skip has already passed over whatever the filter rejects.
bool DravinSyncIter_is_end(DravinSyncIter iter) { return Oiter_is_end(iter.pos); }
node_ptr DravinSyncIter_get_sync(DravinSyncIter iter) { return (node_ptr)Oiter_element(iter.pos); }
