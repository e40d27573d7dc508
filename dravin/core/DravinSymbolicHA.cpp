// The symbolic hybrid automaton of a process.
#include "dravin/core/DravinSymbolicHA.h"

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Accumulates a process's formulas, assignments, predicates, mirrors and dynamics in one heap
// object, whose environment supplies the expression manager used to join formulas. The add
// functions either fold an expression into a single formula or append to a list, and the iterator
// functions are thin casts over the list positions. Ownership differs by member: expressions are
// borrowed nodes, assignment pairs are owned and frozen, and the dynamics set is a copy of its
// own. Creation gives every member a usable value, so adding, reading and destroying work in any
// order without null checks.
struct DravinSymbolicHA_TAG : EnvObject_TAG {
  // Conjunctions that start as TRUE; a process that adds nothing to one of them leaves it
  // unconstrained.
  node_ptr init, invar, trans;
  // Lists of Pair_ptr owned by the automaton. The other lists hold bare nodes, so they must not go
  // through destroy_pairs.
  Olist_ptr init_assigns, invar_assigns, next_assigns;
  // Conjunctions as well, except urgent, which is a disjunction starting as FALSE.
  node_ptr flow, explicit_flow, urgent, justice, compassion;
  Olist_ptr props[5];  // kinds 2, 1, 4, 8, 16
  Olist_ptr preds, mirrors;
  // Never null between creation and finalisation: it is either the empty set or the last copy
  // stored.
  Set_t dynamics;
};

namespace {

// The manager is looked up through the environment at each use and not stored, so env_object_init
// must have run on self before the first call.
ExprMgr_ptr exprs(DravinSymbolicHA_ptr self)
{
  return (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_EXPR_MANAGER);
}

// Replaces the field by its conjunction with e. From TRUE, adding a and then b leaves the
// equivalent of a AND b.
void add_and(DravinSymbolicHA_ptr self, node_ptr* field, node_ptr e) { *field = ExprMgr_and(exprs(self), *field, e); }

// The pair is complete before it is frozen and appended, so readers of the list meet only frozen
// pairs. The list takes ownership; var and value remain shared nodes.
void add_pair(Olist_ptr list, node_ptr var, node_ptr value)
{
  Pair_ptr p = Pair_create(var, value);
  Pair_freeze(p);
  Olist_append(list, p);
}

// The pairs go before the list, since the walk that reaches them needs the list's cells.
void destroy_pairs(Olist_ptr list)
{
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) Pair_destroy((Pair_ptr)Oiter_element(it));
  Olist_destroy(list);
}

// Maps a property kind to its index in props. Slots 0 and 1 are swapped against numeric order:
// kind 2 gives slot 0, kind 1 gives slot 1 and kind 4 gives slot 2. Kinds cannot be combined: 3,
// for instance, ends in the unreachable branch.
int prop_slot(int kind)
{
  switch (kind) {
    case 2: return 0;
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: UTILS_UNREACHABLE();
  }
}

// The expressions are shared nodes: only the references go. The lists own
// their pairs (assignments) or only their cells (the others).
void sha_finalize(Object_ptr object, void*)
{
  auto self = (DravinSymbolicHA_ptr)object;
  self->init = self->invar = self->trans = nullptr;
  self->flow = self->explicit_flow = self->urgent = self->justice = self->compassion = nullptr;
  // These three lists need destroy_pairs because add_pair created their elements; plain
  // Olist_destroy suffices for the lists below, which never owned theirs.
  destroy_pairs(self->init_assigns);
  destroy_pairs(self->invar_assigns);
  destroy_pairs(self->next_assigns);
  for (Olist_ptr l : self->props) Olist_destroy(l);
  Olist_destroy(self->preds);
  Olist_destroy(self->mirrors);
  Set_ReleaseSet(self->dynamics);
  // The base part is closed while the memory is still valid, so the delete has to come last.
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

}  // namespace

// Every formula starts at the neutral element of its operator: TRUE for AND, FALSE for OR.
// Starting urgent at TRUE would make it stay true whatever is added later.
DravinSymbolicHA_ptr DravinSymbolicHA_create(TarvoEnv_ptr env)
{
  auto self = new DravinSymbolicHA_TAG();
  // Must precede exprs(self), which reads the environment stored here.
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = sha_finalize;
  ExprMgr_ptr e = exprs(self);
  self->init = self->invar = self->trans = ExprMgr_true(e);
  self->flow = self->explicit_flow = self->justice = self->compassion = ExprMgr_true(e);
  self->urgent = ExprMgr_false(e);
  self->init_assigns = Olist_create();
  self->invar_assigns = Olist_create();
  self->next_assigns = Olist_create();
  for (Olist_ptr& l : self->props) l = Olist_create();
  self->preds = Olist_create();
  self->mirrors = Olist_create();
  // An empty set and not null, so that set_dynamics and the finaliser can release it
  // unconditionally.
  self->dynamics = Set_MakeEmpty();
  return self;
}

void DravinSymbolicHA_destroy(DravinSymbolicHA_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void DravinSymbolicHA_add_init_expr(DravinSymbolicHA_ptr self, node_ptr e) { add_and(self, &self->init, e); }
void DravinSymbolicHA_add_invar_expr(DravinSymbolicHA_ptr self, node_ptr e) { add_and(self, &self->invar, e); }
void DravinSymbolicHA_add_trans_expr(DravinSymbolicHA_ptr self, node_ptr e) { add_and(self, &self->trans, e); }
void DravinSymbolicHA_add_flow_expr(DravinSymbolicHA_ptr self, node_ptr e) { add_and(self, &self->flow, e); }
void DravinSymbolicHA_add_explicit_flow_expr(DravinSymbolicHA_ptr self, node_ptr e)
{
  add_and(self, &self->explicit_flow, e);
}
// Urgency widens with each call: adding a and then b makes the condition hold when either does,
// whereas a second invariant narrows the first.
void DravinSymbolicHA_add_urgent_expr(DravinSymbolicHA_ptr self, node_ptr e)
{
  self->urgent = ExprMgr_or(exprs(self), self->urgent, e);
}
void DravinSymbolicHA_add_justice_expr(DravinSymbolicHA_ptr self, node_ptr e) { add_and(self, &self->justice, e); }
void DravinSymbolicHA_add_compassion_expr(DravinSymbolicHA_ptr self, node_ptr e)
{
  add_and(self, &self->compassion, e);
}
// Returns the formula accumulated so far, not a copy; a later add stores a new result in the field
// and leaves a node fetched earlier out of date.
node_ptr DravinSymbolicHA_get_init_expr(const DravinSymbolicHA_ptr self) { return self->init; }
node_ptr DravinSymbolicHA_get_invar_expr(const DravinSymbolicHA_ptr self) { return self->invar; }
node_ptr DravinSymbolicHA_get_trans_expr(const DravinSymbolicHA_ptr self) { return self->trans; }
node_ptr DravinSymbolicHA_get_flow_expr(const DravinSymbolicHA_ptr self) { return self->flow; }
node_ptr DravinSymbolicHA_get_explicit_flow_expr(const DravinSymbolicHA_ptr self) { return self->explicit_flow; }
node_ptr DravinSymbolicHA_get_urgent_expr(const DravinSymbolicHA_ptr self) { return self->urgent; }
node_ptr DravinSymbolicHA_get_justice_expr(const DravinSymbolicHA_ptr self) { return self->justice; }
node_ptr DravinSymbolicHA_get_compassion_expr(const DravinSymbolicHA_ptr self) { return self->compassion; }

void DravinSymbolicHA_add_init_assign(DravinSymbolicHA_ptr self, node_ptr var, node_ptr value)
{
  add_pair(self->init_assigns, var, value);
}
void DravinSymbolicHA_add_invar_assign(DravinSymbolicHA_ptr self, node_ptr var, node_ptr value)
{
  add_pair(self->invar_assigns, var, value);
}
void DravinSymbolicHA_add_next_assign(DravinSymbolicHA_ptr self, node_ptr var, node_ptr value)
{
  add_pair(self->next_assigns, var, value);
}

// Takes one kind at a time. The values 1, 2 and 4 look like flags, but a combination such as 3
// matches no case.
Oiter DravinSymbolicHAAssignIter_get_first(const DravinSymbolicHA_ptr self, int kind)
{
  switch (kind) {
    case DRAVIN_SHA_INIT_ASSIGN: return Olist_first(self->init_assigns);
    case DRAVIN_SHA_INVAR_ASSIGN: return Olist_first(self->invar_assigns);
    case DRAVIN_SHA_NEXT_ASSIGN: return Olist_first(self->next_assigns);
    default: UTILS_UNREACHABLE();
  }
}
Oiter DravinSymbolicHAAssignIter_get_next(Oiter it) { return Oiter_next(it); }
bool DravinSymbolicHAAssignIter_is_end(Oiter it) { return Oiter_is_end(it); }
Pair_ptr DravinSymbolicHAAssignIter_elem(Oiter it) { return (Pair_ptr)Oiter_element(it); }

// Stores the reference alone: duplicates are kept and the node is not freed with the automaton.
void DravinSymbolicHA_add_pred(DravinSymbolicHA_ptr self, node_ptr pred) { Olist_append(self->preds, pred); }
void DravinSymbolicHA_add_mirror(DravinSymbolicHA_ptr self, node_ptr mirror) { Olist_append(self->mirrors, mirror); }
Oiter DravinSymbolicHAPredIter_get_first(const DravinSymbolicHA_ptr self) { return Olist_first(self->preds); }
Oiter DravinSymbolicHAMirrorsIter_get_first(const DravinSymbolicHA_ptr self) { return Olist_first(self->mirrors); }
Oiter DravinSymbolicHAPropIter_get_first(const DravinSymbolicHA_ptr self, int kind)
{
  return Olist_first(self->props[prop_slot(kind)]);
}

void DravinSymbolicHA_set_dynamics(DravinSymbolicHA_ptr self, Set_t dynamics)
{
  Set_ReleaseSet(self->dynamics);
  self->dynamics = Set_Copy(dynamics);
}
// The set still belongs to the automaton: set_dynamics and destruction release it, so a caller
// that needs it longer has to take its own copy.
Set_t DravinSymbolicHA_get_dynamics(const DravinSymbolicHA_ptr self) { return self->dynamics; }

// Positions in the predicate, mirror and property lists, in list order.
Oiter DravinSymbolicHAPredIter_get_next(Oiter it) { return Oiter_next(it); }
bool DravinSymbolicHAPredIter_is_end(Oiter it) { return Oiter_is_end(it); }
node_ptr DravinSymbolicHAPredIter_get_elem(Oiter it) { return (node_ptr)Oiter_element(it); }
Oiter DravinSymbolicHAMirrorsIter_get_next(Oiter it) { return Oiter_next(it); }
bool DravinSymbolicHAMirrorsIter_is_end(Oiter it) { return Oiter_is_end(it); }
node_ptr DravinSymbolicHAMirrorsIter_get_elem(Oiter it) { return (node_ptr)Oiter_element(it); }
Oiter DravinSymbolicHAPropIter_get_next(Oiter it) { return Oiter_next(it); }
bool DravinSymbolicHAPropIter_is_end(Oiter it) { return Oiter_is_end(it); }
node_ptr DravinSymbolicHAPropIter_elem(Oiter it) { return (node_ptr)Oiter_element(it); }
