// Networks of processes and their processes.
#include "dravin/core/network/DravinNetwork.h"

#include <map>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/flow/dravinExact.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

#include "dravin/core/network/DravinNetwork_private.h"

namespace {

// Builds networks and processes as C-style objects whose function-pointer slots act as virtual
// methods, and walks them with filters. A shared init fills the default slots, and a creator that
// needs other behaviour overrides them afterwards, so that order matters. A process added to a
// network goes into an ordered list, which drives iteration, counting and destruction, and into an
// index by normalised name, which serves lookups. Destruction runs through the finalize slot, so a
// network frees each process with the cleanup of its own kind. Discrete processes also cache
// simplified transitions, valid only for their current machine.
node_ptr key_of(TarvoEnv_ptr env, node_ptr name)
{
  if (name != nullptr)
    return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), name);
  // A null name gets one fixed atom as its key, so adding and finding the main process meet at the
  // same index entry. This relies on the node manager returning the same node for the same type
  // and children, since the index is searched by node and not by text.
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, "0_main_node_name")), nullptr);
}

// Finalize of the base network (the synchronous classes add nothing).
void network_finalize(Object_ptr object, void*)
{
  auto self = (DravinNetwork_ptr)object;
  dravin_network_deinit(self);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

DravinNetworkProcess_ptr network_find_process_by_name(DravinNetwork_ptr self, node_ptr name)
{
  auto found = self->index.find(key_of(self->env(), name));
  return found != self->index.end() ? found->second : nullptr;
}

// Default slot for networks without their own test. The discrete and hybrid asynchronous creators
// replace it; the base, synchronous and plain asynchronous kinds keep it and so report an internal
// error when asked.
bool network_has_shared_behaviors(DravinNetwork_ptr self)
{
  ErrorMgr_internal_error(ErrorMgr_of(self->env()),
                          "DravinNetwork_has_shared_behaviors: Pure virtual method not implemented\n");
}

DravinNetwork_ptr make_network(TarvoEnv_ptr env, DravinNetKind kind)
{
  auto self = new DravinNetwork_TAG();
  dravin_network_init(self, env, kind);
  return self;
}

Set_t process_get_used_vars(DravinNetworkProcess_ptr) { UTILS_UNREACHABLE(); }

// Shared end of the three process finalizers: it frees both variable sets and detaches the
// environment, but leaves the delete to the caller, which knows the concrete type. The name node
// is left alone.
void process_deinit(DravinNetworkProcess_ptr self)
{
  Set_ReleaseSet(self->vars);
  Set_ReleaseSet(self->used);
  env_object_deinit(ENV_OBJECT(self));
}

void process_finalize(Object_ptr object, void*)
{
  auto self = (DravinNetworkProcess_ptr)object;
  process_deinit(self);
  delete self;
}

void proc_disc_finalize(Object_ptr object, void*)
{
  auto self = (DravinNetworkProcDisc_ptr)object;
  // The machine is null until DravinNetworkProcDisc_create_fsm has run, so a process may be
  // destroyed without one.
  if (self->fsm != nullptr) SexpFsm_destroy(self->fsm);
  self->simpl_trans.clear();
  process_deinit(self);
  delete self;
}

void proc_hybrid_finalize(Object_ptr object, void*)
{
  auto self = (DravinNetworkProcHybrid_ptr)object;
  DravinSymbolicHA_destroy(self->sha);
  process_deinit(self);
  delete self;
}

void init_process(DravinNetworkProcess_ptr p, TarvoEnv_ptr env, node_ptr name, Set_t vars)
{
  env_object_init(ENV_OBJECT(p), env);
  // The discrete and hybrid creators replace this after the call; with the plain finalizer their
  // machine or automaton would not be freed.
  OBJECT(p)->finalize = process_finalize;
  p->name = name;
  // The copy makes the process independent of the caller's set, which stays the caller's to change
  // or release.
  p->vars = Set_Freeze(Set_Copy(vars));
  p->used = Set_MakeEmpty();
  p->get_used_vars = process_get_used_vars;
}

// The main process is recognised by its null name alone. A filter outside the three constants is
// reported as impossible, though only once there is a process to test.
bool matches(int filter, DravinNetworkProcess_ptr p)
{
  switch (filter) {
    case DRAVIN_NET_ITER_NAMED: return p->name != nullptr;
    case DRAVIN_NET_ITER_MAIN: return p->name == nullptr;
    case DRAVIN_NET_ITER_ALL: return true;
    default: UTILS_UNREACHABLE();
  }
}

// Moves to the first process the filter accepts, beginning with the current one, so a position
// already on a match stays put and repeated calls change nothing. With processes [a, main, b] and
// the named filter, a position on main moves to b.
void advance(DravinNetworkIter* it)
{
  if (it->filter == DRAVIN_NET_ITER_ALL) return;
  while (!Oiter_is_end(it->pos) && !matches(it->filter, (DravinNetworkProcess_ptr)Oiter_element(it->pos)))
    it->pos = Oiter_next(it->pos);
}

}  // namespace

DravinNetwork_ptr DravinNetwork_create(TarvoEnv_ptr env) { return make_network(env, DravinNetKind::Base); }
DravinNetwork_ptr DravinNetworkSync_create(TarvoEnv_ptr env) { return make_network(env, DravinNetKind::Sync); }
DravinNetwork_ptr DravinNetworkDiscSync_create(TarvoEnv_ptr env) { return make_network(env, DravinNetKind::DiscSync); }

void dravin_network_init(DravinNetwork_ptr self, TarvoEnv_ptr env, DravinNetKind kind)
{
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = network_finalize;
  self->kind = kind;
  self->processes = Olist_create();
  self->find_process_by_name = network_find_process_by_name;
  self->add_process = dravin_network_add_process;
  self->has_shared_behaviors = network_has_shared_behaviors;
}

void dravin_network_deinit(DravinNetwork_ptr self)
{
  // Cleanup follows the list and not the index, because two processes added under one name share a
  // single index entry while the list still holds both.
  for (Oiter it = Olist_first(self->processes); !Oiter_is_end(it); it = Oiter_next(it))
    DravinNetworkProcess_destroy((DravinNetworkProcess_ptr)Oiter_element(it));
  Olist_destroy(self->processes);
  self->processes = nullptr;
  self->index.clear();
}

void DravinNetwork_destroy(DravinNetwork_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNetworkSync_destroy(DravinNetwork_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNetworkDiscSync_destroy(DravinNetwork_ptr self) { Object_destroy(OBJECT(self), nullptr); }

DravinNetworkProcess_ptr DravinNetwork_find_process_by_name(DravinNetwork_ptr self, node_ptr name)
{
  return self->find_process_by_name(self, name);
}

void dravin_network_add_process(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  // A second process under an existing name takes over the index entry. Lookups then find the
  // newer one, while counts and iteration still see both.
  self->index[key_of(self->env(), process->name)] = process;
  Olist_append(self->processes, process);
}

void DravinNetwork_add_process(DravinNetwork_ptr self, DravinNetworkProcess_ptr process)
{
  self->add_process(self, process);
}

int DravinNetwork_get_proc_count(const DravinNetwork_ptr self) { return Olist_get_size(self->processes); }

// Searches the list for a nameless process on each call, so there is no flag to keep in step with
// additions.
bool DravinNetwork_has_main(const DravinNetwork_ptr self)
{
  return !DravinNetworkIter_is_end(DravinNetworkIter_get_first(self, DRAVIN_NET_ITER_MAIN));
}

// Three processes including main give 3 - 1 = 2 children; three named ones give 3.
int DravinNetwork_get_children_count(const DravinNetwork_ptr self)
{
  return DravinNetwork_get_proc_count(self) - (DravinNetwork_has_main(self) ? 1 : 0);
}

bool DravinNetwork_has_shared_behaviors(DravinNetwork_ptr self) { return self->has_shared_behaviors(self); }

DravinNetworkIter DravinNetworkIter_get_first(DravinNetwork_ptr network, int filter)
{
  DravinNetworkIter it{network, filter, Olist_first(network->processes)};
  if (!Oiter_is_end(it.pos)) advance(&it);
  return it;
}

// The step has to come before the filtering, since advance would otherwise stay on the process
// just visited.
void DravinNetworkIter_get_next(DravinNetworkIter* iter)
{
  iter->pos = Oiter_next(iter->pos);
  if (!Oiter_is_end(iter->pos)) advance(iter);
}

// The iterator is passed by value, so skipping here never moves the caller's. Iterators from
// get_first and get_next already rest on a match or at the end, and for them the skip does
// nothing.
bool DravinNetworkIter_is_end(DravinNetworkIter iter)
{
  if (iter.filter == DRAVIN_NET_ITER_NAMED || iter.filter == DRAVIN_NET_ITER_MAIN) advance(&iter);
  return Oiter_is_end(iter.pos);
}

// Call only while DravinNetworkIter_is_end is false. The process remains owned by the network.
DravinNetworkProcess_ptr DravinNetworkIter_get_proc(DravinNetworkIter iter)
{
  return (DravinNetworkProcess_ptr)Oiter_element(iter.pos);
}

DravinNetworkProcess_ptr DravinNetworkProcess_create(TarvoEnv_ptr env, node_ptr name, Set_t vars)
{
  auto self = new DravinNetworkProcess_TAG();
  init_process(self, env, name, vars);
  return self;
}

DravinNetworkProcDisc_ptr DravinNetworkProcDisc_create(TarvoEnv_ptr env, node_ptr name, Set_t vars)
{
  auto self = new DravinNetworkProcDisc_TAG();
  init_process(self, env, name, vars);
  OBJECT(self)->finalize = proc_disc_finalize;
  self->fsm = nullptr;
  return self;
}

DravinNetworkProcHybrid_ptr DravinNetworkProcHybrid_create(TarvoEnv_ptr env, node_ptr name, Set_t vars)
{
  auto self = new DravinNetworkProcHybrid_TAG();
  init_process(self, env, name, vars);
  OBJECT(self)->finalize = proc_hybrid_finalize;
  self->sha = DravinSymbolicHA_create(env);
  return self;
}

void DravinNetworkProcess_destroy(DravinNetworkProcess_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNetworkProcDisc_destroy(DravinNetworkProcDisc_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNetworkProcHybrid_destroy(DravinNetworkProcHybrid_ptr self) { Object_destroy(OBJECT(self), nullptr); }

node_ptr DravinNetworkProcess_get_name(const DravinNetworkProcess_ptr self) { return self->name; }
Set_t DravinNetworkProcess_get_proc_vars(const DravinNetworkProcess_ptr self) { return self->vars; }
Set_t DravinNetworkProcess_get_used_vars(DravinNetworkProcess_ptr self) { return self->get_used_vars(self); }

void DravinNetworkProcDisc_create_fsm(DravinNetworkProcDisc_ptr self, FlatHierarchy_ptr fh, Set_t vars)
{
  self->fsm = SexpFsm_create(fh, vars);
  // Cached results embed the transition relation and invariant of the earlier machine, so none may
  // outlive it.
  self->simpl_trans.clear();
}

SexpFsm_ptr DravinNetworkProcDisc_get_fsm(const DravinNetworkProcDisc_ptr self) { return self->fsm; }

// Needs the machine from DravinNetworkProcDisc_create_fsm on a cache miss. The cache is keyed by
// the guard node itself, so a repeated guard saves work only if it is the same node.
node_ptr DravinNetworkProcDisc_get_simpl_trans(DravinNetworkProcDisc_ptr self, node_ptr guard)
{
  auto found = self->simpl_trans.find(guard);
  if (found != self->simpl_trans.end()) return found->second;
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(self->env(), ENV_EXPR_MANAGER);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(self->env(), ENV_SYMB_TABLE);
  node_ptr invar = SexpFsm_get_invar(self->fsm);
  // The invariant is taken for the current and the next state, so the simplified step both starts
  // and ends in states that satisfy it.
  node_ptr both = ExprMgr_and(exprs, invar, ExprMgr_next(exprs, invar, st));
  node_ptr conj = ExprMgr_and(exprs, guard, ExprMgr_and(exprs, SexpFsm_get_trans(self->fsm), both));
  // Inlined: the equalities the guard fixes (an event value, next values)
  // are substituted into the rest.
  node_ptr result = dravin_utils_inline_expr(st, conj);
  self->simpl_trans[guard] = result;
  return result;
}

DravinSymbolicHA_ptr DravinNetworkProcHybrid_get_symbolic_ha(const DravinNetworkProcHybrid_ptr self)
{
  return self->sha;
}

Set_t DravinNetworkProcHybrid_get_cont_vars(const DravinNetworkProcHybrid_ptr self)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(self->env(), ENV_SYMB_TABLE);
  Set_t out = Set_MakeEmpty();
  SET_FOREACH(self->vars, it) {
    auto v = (node_ptr)Set_GetMember(self->vars, it);
    // The order of the tests matters: the type is looked up only for symbols already known to be
    // variables, and arrays are left out before it is examined.
    if (SymbTable_is_symbol_var(st, v) && !SymbTable_is_symbol_variable_array(st, v) &&
        SymbType_is_continuous(SymbTable_get_var_type(st, v)))
      out = Set_AddMember(out, (Set_Element_t)v);
  }
  return out;
}
