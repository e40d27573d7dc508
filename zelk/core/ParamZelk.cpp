// Parametric contracts and connections.
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ParamZelk.h"

#include <algorithm>
#include <cstdlib>

#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

namespace {

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
TarvoEnv_ptr env_of_contract(const ParamZelkContract_ptr c) { return EnvObject_get_environment(ENV_OBJECT(c)); }

// Accepts null, so optional nodes such as a missing guard or side can be tested directly and count
// as being of no type.
bool is_type(node_ptr n, int type) { return n != nullptr && node_get_type(n) == type; }

// Installed as the object's finalize hook, so Object_destroy ends here. The bound is destroyed
// first because the contract owns it; the index, guard and formula nodes are shared and are not
// freed.
void param_contract_finalize(Object_ptr object, void*)
{
  auto self = (ParamZelkContract_ptr)object;
  IterationBound_destroy(self->iteration_bound);
  zelk_contract_deinit(self);
  free(object);
}

// Extends the base normalization to the parts a parametric contract adds. The bound is optional
// and is skipped when absent, while index_var keeps the node it was given.
void param_contract_normalize(ZelkContract_ptr c)
{
  auto self = (ParamZelkContract_ptr)c;
  zelk_contract_normalize(c);
  TarvoEnv_ptr env = env_of_contract(self);
  if (self->iteration_bound != nullptr) IterationBound_normalize(self->iteration_bound);
  self->guard = ZelkNode_normalize(env, self->guard);
}

Object_ptr param_contract_copy(const Object_ptr object)
{
  return OBJECT(ParamZelkContract_copy((ParamZelkContract_ptr)object));
}

// The index a side of a connection uses: the side itself when an atom,
// the sub-component's index of s[i].p, the index of p[i]; none otherwise.
node_ptr index_of_side(node_ptr side)
{
  if (side == nullptr || node_is_leaf(side)) return nullptr;
  if (is_type(side, ATOM)) return side;
  if (is_type(car(side), ARRAY)) return cdr(car(side));
  if (is_type(side, ARRAY)) return cdr(side);
  return nullptr;
}

// Finds the bound whose index variable has the given name. Both names are normalized before the
// comparison, so an index taken from an unnormalized side still matches. The result still belongs
// to the connection's list; a null index or one that names no bound gives null.
IterationBound_ptr bound_of_index(const ParamZelkConnection_ptr self, node_ptr index)
{
  if (index == nullptr) return nullptr;
  node_ptr wanted = ZelkNode_normalize(self->env, index);
  for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto b = (IterationBound_ptr)Oiter_element(it);
    if (sym_names_are_equal(self->env, ZelkNode_normalize(self->env, IterationBound_get_index_var(b)), wanted)) return b;
  }
  return nullptr;
}

// Unlike bound_of_index, this looks for each index variable anywhere in the side, so s[i].p[j]
// yields the bounds of both i and j. The caller gets a new list to destroy, but the bounds in it
// still belong to the connection.
Olist_ptr bounds_in_side(const ParamZelkConnection_ptr self, node_ptr side)
{
  Olist_ptr out = Olist_create();
  node_ptr norm = ZelkNode_normalize(self->env, side);
  for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto b = (IterationBound_ptr)Oiter_element(it);
    if (ZelkNode_is_var_in_formula(norm, IterationBound_get_index_var(b))) Olist_append(out, b);
  }
  return out;
}

// Splits the list on one property: the calls with true and with false together return each bound
// exactly once, in the original order. As in bounds_in_side, the list is new and its bounds are
// shared.
Olist_ptr bounds_instantiated(const ParamZelkConnection_ptr self, bool instantiated)
{
  Olist_ptr out = Olist_create();
  for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto b = (IterationBound_ptr)Oiter_element(it);
    if (IterationBound_is_instantiated(b) == instantiated) Olist_append(out, b);
  }
  return out;
}

// Goes through the node manager's lookup, so equal numbers share one node and the result must not
// be freed.
node_ptr number(NodeMgr_ptr nodes, int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); }

}  // namespace

/* -------------------------------------------------- parametric contracts */

ParamZelkContract_ptr ParamZelkContract_create(TarvoEnv_ptr env, node_ptr name, node_ptr index_var,
                                               node_ptr assumption, node_ptr guarantee, node_ptr guard,
                                               IterationBound_ptr bound)
{
  auto self = ALLOC(ParamZelkContract_TAG, 1);
  zelk_contract_init(self, env);
  // The three hooks are set after the base initialization, so that destroying, copying or
  // normalizing through a plain ZelkContract handle also deals with the guard and the bound.
  OBJECT(self)->finalize = param_contract_finalize;
  OBJECT(self)->copy = param_contract_copy;
  self->normalize = param_contract_normalize;
  self->id = name;
  self->assumption = assumption;
  self->guarantee = guarantee;
  self->index_var = index_var;
  self->guard = guard;
  self->iteration_bound = bound;
  return self;
}

ParamZelkContract_ptr ParamZelkContract_copy(const ParamZelkContract_ptr self)
{
  // The hooks are installed again, as in ParamZelkContract_create, since the copy is initialized
  // as a base contract first. Index and guard nodes are shared with the source.
  auto copy = ALLOC(ParamZelkContract_TAG, 1);
  zelk_contract_init(copy, env_of_contract(self));
  zelk_contract_copy_aux(self, copy);
  OBJECT(copy)->finalize = param_contract_finalize;
  OBJECT(copy)->copy = param_contract_copy;
  copy->normalize = param_contract_normalize;
  copy->index_var = self->index_var;
  copy->guard = self->guard;
  // The bound needs a copy of its own: each contract destroys its bound when finalized, so a
  // shared one would be freed twice.
  copy->iteration_bound = self->iteration_bound != nullptr ? IterationBound_copy(self->iteration_bound) : nullptr;
  return copy;
}

void ParamZelkContract_destroy(ParamZelkContract_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void ParamZelkContract_normalize(ParamZelkContract_ptr self) { ZelkContract_normalize(self); }
node_ptr ParamZelkContract_get_id(const ParamZelkContract_ptr self) { return self->id; }
node_ptr ParamZelkContract_get_index_var(const ParamZelkContract_ptr self) { return self->index_var; }
node_ptr ParamZelkContract_get_assumption(const ParamZelkContract_ptr self) { return self->assumption; }
node_ptr ParamZelkContract_get_guarantee(const ParamZelkContract_ptr self) { return self->guarantee; }
node_ptr ParamZelkContract_get_guard(const ParamZelkContract_ptr self) { return self->guard; }
// Stores the node as it is; it stays unnormalized until the next ParamZelkContract_normalize.
void ParamZelkContract_set_guard(ParamZelkContract_ptr self, node_ptr guard) { self->guard = guard; }
IterationBound_ptr ParamZelkContract_get_iteration_bound(const ParamZelkContract_ptr self)
{
  return self->iteration_bound;
}
bool ParamZelkContract_is_assumption_assertion(const ParamZelkContract_ptr self)
{
  return ZelkContract_is_assumption_assertion(self);
}
bool ParamZelkContract_is_guarantee_assertion(const ParamZelkContract_ptr self)
{
  return ZelkContract_is_guarantee_assertion(self);
}
// The flag changes no formula. It records that the assumption field names an assertion, and
// ParamZelkContract_rename_index_var then leaves that field alone.
void ParamZelkContract_set_assumption_as_assertion(ParamZelkContract_ptr self) { self->assumption_is_assertion = true; }
void ParamZelkContract_set_guarantee_as_assertion(ParamZelkContract_ptr self) { self->guarantee_is_assertion = true; }
void ParamZelkContract_unset_assumption_as_assertion(ParamZelkContract_ptr self)
{
  self->assumption_is_assertion = false;
}
void ParamZelkContract_unset_guarantee_as_assertion(ParamZelkContract_ptr self)
{
  self->guarantee_is_assertion = false;
}
// Looks at the node type and evaluates nothing. A guard such as n > 0 is therefore neither true
// nor false here, and callers must treat it as still open.
bool ParamZelkContract_is_guard_true(const ParamZelkContract_ptr self)
{
  return self->guard == nullptr || node_get_type(self->guard) == TRUEEXP;
}
bool ParamZelkContract_is_guard_false(const ParamZelkContract_ptr self) { return is_type(self->guard, FALSEEXP); }

// Packs the fields in the layout that ParamNodes_print_param_contract_head takes apart again.
// Absent parts stay null in their positions, so a contract without an index still has the same
// shape.
node_ptr ParamZelkContract_get_header_node(const ParamZelkContract_ptr self)
{
  NodeMgr_ptr nodes = Zelk_nodes(env_of_contract(self));
  node_ptr bound = self->iteration_bound != nullptr ? IterationBound_get_self_as_node(self->iteration_bound) : nullptr;
  return NodeMgr_find_node(nodes, CONS, self->id,
                           NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, CONS, self->index_var, self->guard),
                                             bound));
}

// With guard n > 2 and guarantee g the result is n > 2 -> g, which holds trivially wherever the
// guard fails. The guard is used as stored, whereas the guarantee is taken in normalized form.
node_ptr ParamZelkContract_get_guarded_norm_guarantee(const ParamZelkContract_ptr self)
{
  node_ptr g = ZelkContract_get_norm_guarantee(self);
  if (self->guard == nullptr) return g;
  return ExprMgr_implies(exprs_of(env_of_contract(self)), self->guard, g);
}

void ParamZelkContract_rename_index_var(ParamZelkContract_ptr self, node_ptr index)
{
  // A contract without a bound has no index variable to rename, so nothing is changed, not even by
  // normalization.
  if (self->iteration_bound == nullptr) return;
  TarvoEnv_ptr env = env_of_contract(self);
  NodeMgr_ptr nodes = Zelk_nodes(env);
  // The old name must be read before the bound is given the new one, as the substitutions below
  // still search for it.
  node_ptr old = ZelkNode_normalize(env, IterationBound_get_index_var(self->iteration_bound));
  // Brings the formulas to the same normalized form as the old and new names, so that the
  // substitution finds the occurrences.
  ParamZelkContract_normalize(self);
  node_ptr renamed = ZelkNode_normalize(env, index);
  IterationBound_set_index_var(self->iteration_bound, renamed);
  self->index_var = renamed;
  // When the field names an assertion it holds no formula over the index, so there is nothing to
  // substitute in it.
  if (!self->assumption_is_assertion) self->assumption = ZelkNode_substitute(nodes, self->assumption, old, renamed);
  if (!self->guarantee_is_assertion) self->guarantee = ZelkNode_substitute(nodes, self->guarantee, old, renamed);
}

void ParamNodes_print_param_contract_head(TarvoEnv_ptr env, node_ptr header, MasterPrinter_ptr p, FILE* out)
{
  // The layout is checked first because the lines below take the header apart without testing its
  // inner nodes.
  ParamNodes_check_param_contract_header_instance(header);
  node_ptr index = car(car(cdr(header)));
  node_ptr guard = cdr(car(cdr(header)));
  node_ptr bound = cdr(cdr(header));
  fprintf(out, "CONTRACT ");
  zelk_int::print_expr(p, out, car(header));
  if (index != nullptr) {
    fprintf(out, " [");
    zelk_int::print_expr(p, out, index);
    fprintf(out, "] (forall ");
    zelk_int::print_expr(p, out, index);
    fprintf(out, ", ");
    // The header carries the bound as a plain node, so a temporary IterationBound is built just
    // for printing and destroyed straight after. This happens only with an index present, since
    // without one the bound node may be null.
    IterationBound_ptr b = IterationBound_create(env, bound);
    IterationBound_print(b, out);
    IterationBound_destroy(b);
    fprintf(out, ")");
  }
  if (guard != nullptr && node_get_type(guard) != TRUEEXP) {
    fprintf(out, " if (");
    zelk_int::print_expr(p, out, guard);
    fprintf(out, ")");
  }
}

// Prints from a freshly built header node, so a contract and a bare header come out in the same
// form.
void ParamZelkContract_print(const ParamZelkContract_ptr self, FILE* out)
{
  TarvoEnv_ptr env = env_of_contract(self);
  MasterPrinter_ptr p = printer_of(env);
  ParamNodes_print_param_contract_head(env, ParamZelkContract_get_header_node(self), p, out);
  fprintf(out, "\nassume:\n");
  zelk_int::print_expr(p, out, self->assumption);
  fprintf(out, ";\nguarantee:\n");
  zelk_int::print_expr(p, out, self->guarantee);
  fprintf(out, ";\n");
}

/* ------------------------------------------------ parametric connections */

ParamZelkConnection_ptr ParamZelkConnection_create(TarvoEnv_ptr env, node_ptr lhs, node_ptr rhs, node_ptr guard,
                                                   Olist_ptr bound_nodes)
{
  auto self = ALLOC(ParamZelkConnection_TAG, 1);
  env_object_init(ENV_OBJECT(self), env);
  // Destruction and copying through the generic object interface lead to the same functions that
  // are called directly, so both ways treat the owned bounds alike.
  self->finalize = [](Object_ptr o, void*) { ParamZelkConnection_destroy((ParamZelkConnection_ptr)o); };
  self->copy = [](const Object_ptr o) { return OBJECT(ParamZelkConnection_copy((ParamZelkConnection_ptr)o)); };
  self->env = env;
  self->lhs = lhs;
  self->rhs = rhs;
  self->guard = guard;
  // Both flags are worked out once, from the right side given here.
  // ParamZelkConnection_set_right_side replaces the node and leaves them as they are.
  self->contains_big_or = ZelkNode_contains_node_type(rhs, ZELK_BIG_OR);
  self->contains_big_and = ZelkNode_contains_node_type(rhs, ZELK_BIG_AND);
  // The list exists even when no bound nodes are given, so the loops over the bounds can run
  // without a null test.
  self->bounds = Olist_create();
  if (bound_nodes != nullptr) {
    for (Oiter it = Olist_first(bound_nodes); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto b = (node_ptr)Oiter_element(it);
      // Checked before IterationBound_create reads the node, so a malformed bound is caught at its
      // source.
      ParamNodes_check_cons_iteration_bound_instance(b);
      Olist_append(self->bounds, IterationBound_create(env, b));
    }
    Olist_destroy(bound_nodes);
  }
  return self;
}

ParamZelkConnection_ptr ParamZelkConnection_copy(const ParamZelkConnection_ptr self)
{
  auto copy = ALLOC(ParamZelkConnection_TAG, 1);
  *copy = *self;
  // The struct assignment above also copied the pointer to the source's list. It has to be
  // replaced by a new list with copied bounds, or both connections would destroy the same ones.
  copy->bounds = Olist_create();
  for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    Olist_append(copy->bounds, IterationBound_copy((IterationBound_ptr)Oiter_element(it)));
  }
  return copy;
}

// Null is accepted. Bounds go before the list that holds them; the list itself may be null after
// ParamZelkConnection_set_iteration_bounds. Sides and guard are shared nodes and stay.
void ParamZelkConnection_destroy(ParamZelkConnection_ptr self)
{
  if (self == nullptr) return;
  if (self->bounds != nullptr) {
    for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
      IterationBound_destroy((IterationBound_ptr)Oiter_element(it));
    }
    Olist_destroy(self->bounds);
  }
  free(self);
}

node_ptr ParamZelkConnection_get_left_side(const ParamZelkConnection_ptr self) { return self->lhs; }
void ParamZelkConnection_set_left_side(ParamZelkConnection_ptr self, node_ptr lhs) { self->lhs = lhs; }
node_ptr ParamZelkConnection_get_right_side(const ParamZelkConnection_ptr self) { return self->rhs; }
void ParamZelkConnection_set_right_side(ParamZelkConnection_ptr self, node_ptr rhs) { self->rhs = rhs; }
node_ptr ParamZelkConnection_get_guard(const ParamZelkConnection_ptr self) { return self->guard; }
void ParamZelkConnection_set_guard(ParamZelkConnection_ptr self, node_ptr guard) { self->guard = guard; }
// Hands out the connection's own list, not a copy: a change made to it changes the connection, and
// the caller must not destroy it.
Olist_ptr ParamZelkConnection_get_iteration_bounds(const ParamZelkConnection_ptr self) { return self->bounds; }
// The connection takes over the new list and destroys it with its bounds later. A caller that
// still needs the old list, or has to free it, must fetch it beforehand.
void ParamZelkConnection_set_iteration_bounds(ParamZelkConnection_ptr self, Olist_ptr bounds) { self->bounds = bounds; }
bool ParamZelkConnection_contains_big_or(const ParamZelkConnection_ptr self) { return self->contains_big_or; }
bool ParamZelkConnection_contains_big_and(const ParamZelkConnection_ptr self) { return self->contains_big_and; }
bool ParamZelkConnection_has_iterators(const ParamZelkConnection_ptr self)
{
  return self->bounds != nullptr && !Olist_is_empty(self->bounds);
}

// Anything but a plain atom is refused at once, so a number or an expression such as i + 1 is
// never taken for an index variable.
bool ParamZelkConnection_has_index_var(const ParamZelkConnection_ptr self, node_ptr index)
{
  if (!is_type(index, ATOM)) return false;
  for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (sym_names_are_equal(self->env, index, IterationBound_get_index_var((IterationBound_ptr)Oiter_element(it)))) {
      return true;
    }
  }
  return false;
}

// For a left side s[i].p and bounds for i and j this returns the bound of i. The connection still
// owns it.
IterationBound_ptr ParamZelkConnection_get_it_bound_from_left_side(const ParamZelkConnection_ptr self)
{
  return bound_of_index(self, index_of_side(self->lhs));
}

IterationBound_ptr ParamZelkConnection_get_it_bound_from_right_side(const ParamZelkConnection_ptr self)
{
  return bound_of_index(self, index_of_side(self->rhs));
}

void ParamZelkConnection_remove_iteration_bound(ParamZelkConnection_ptr self, node_ptr index)
{
  // The bound leaves the connection's ownership: whoever took it (through
  // ParamZelkConnection_get_it_bound_from_left_side, say) keeps or frees it.
  IterationBound_ptr b = bound_of_index(self, index);
  // An index without a bound leaves the list untouched.
  if (b != nullptr) Olist_remove(self->bounds, b);
}

Olist_ptr ParamZelkConnection_get_it_bounds_from_left_side(const ParamZelkConnection_ptr self)
{
  return bounds_in_side(self, self->lhs);
}

Olist_ptr ParamZelkConnection_get_it_bounds_from_right_side(const ParamZelkConnection_ptr self)
{
  return bounds_in_side(self, self->rhs);
}

Olist_ptr ParamZelkConnection_get_instantiable_iter_bounds(const ParamZelkConnection_ptr self)
{
  return bounds_instantiated(self, true);
}

Olist_ptr ParamZelkConnection_get_non_instantiable_iter_bounds(const ParamZelkConnection_ptr self)
{
  return bounds_instantiated(self, false);
}

bool ParamZelkConnection_is_guard_true(const ParamZelkConnection_ptr self)
{
  return self->guard == nullptr || node_get_type(self->guard) == TRUEEXP;
}

bool ParamZelkConnection_is_guard_false(const ParamZelkConnection_ptr self) { return is_type(self->guard, FALSEEXP); }

void ParamZelkConnection_normalize(ParamZelkConnection_ptr self)
{
  const int line = self->lhs != nullptr ? node_get_lineno(self->lhs) : 0;
  self->lhs = ZelkNode_normalize(self->env, self->lhs);
  self->rhs = ZelkNode_normalize(self->env, self->rhs);
  self->guard = ZelkNode_normalize(self->env, self->guard);
  for (node_ptr n : {self->lhs, self->rhs, self->guard}) {
    if (n != nullptr) n->lineno = line;
  }
}

// Parameters are replaced one after another in the map's order. A value should therefore contain
// no other parameter of the map, or the result would depend on that order. With N -> 3, a guard i
// < N becomes i < 3, and so does the comparison i < N of a bound.
void ParamZelkConnection_assign_parameters(ParamZelkConnection_ptr self, hash_ptr values)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  st_generator* gen;
  void* key;
  void* value;
  st_foreach_item(values, gen, &key, &value)
  {
    auto p = (node_ptr)key;
    auto v = (node_ptr)value;
    // Expressions are normalized before each substitution, while the keys and values are used as
    // they stand, so the map should hold normalized parameters.
    auto assign = [&](node_ptr e) { return ZelkNode_substitute(nodes, ZelkNode_normalize(self->env, e), p, v); };
    self->lhs = assign(self->lhs);
    self->rhs = assign(self->rhs);
    if (self->guard != nullptr) self->guard = assign(self->guard);
    for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto b = (IterationBound_ptr)Oiter_element(it);
      IterationBound_set_left_side(b, assign(IterationBound_get_left_side(b)));
      IterationBound_set_right_side(b, assign(IterationBound_get_right_side(b)));
    }
  }
}

// The new name must not already belong to another bound: renaming i to j in s[i].p := q[j] gives
// s[j].p := q[j], where the two indices can no longer be told apart. Normalization comes first so
// that the substitution meets names in one form.
void ParamZelkConnection_rename_index_var(ParamZelkConnection_ptr self, node_ptr old_index, node_ptr new_index)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  ParamZelkConnection_normalize(self);
  node_ptr old_norm = ZelkNode_normalize(self->env, old_index);
  node_ptr new_norm = ZelkNode_normalize(self->env, new_index);
  for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto b = (IterationBound_ptr)Oiter_element(it);
    if (sym_names_are_equal(self->env, IterationBound_get_index_var(b), old_norm)) {
      IterationBound_set_index_var(b, new_norm);
      // There is one bound per index variable, so the search ends at the first match.
      break;
    }
  }
  // Guard and sides are substituted even when no bound carried the old name.
  if (self->guard != nullptr) self->guard = ZelkNode_substitute(nodes, self->guard, old_norm, new_norm);
  self->lhs = ZelkNode_substitute(nodes, self->lhs, old_norm, new_norm);
  self->rhs = ZelkNode_substitute(nodes, self->rhs, old_norm, new_norm);
}

// Unrolls the sub-component index of the left side. For s[i].p with 0 <= i, i < N and size 3, it
// tries i = 0, 1, 2 and creates s[0].p, s[1].p and s[2].p, each under what remains of the bound's
// condition. A size of 0 or less, or a left side without such an index, gives an empty list. The
// caller owns the list and its connections; self stays alive, with its own bounds.
Olist_ptr ParamZelkConnection_expand_for_to_if(ParamZelkConnection_ptr self, int size)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = Zelk_nodes(env);
  ExprMgr_ptr exprs = exprs_of(env);
  SymbTable_ptr st = ZelkSymbTable_create(env);
  hash_ptr values = new_assoc();
  Olist_ptr out = Olist_create();
  node_ptr side = self->lhs;
  // Removes a port index first: s[i].p[j] becomes s[i].p, whose first child s[i] then yields i
  // rather than j.
  if (is_type(side, ARRAY)) side = car(side);
  IterationBound_ptr bound = size > 0 && side != nullptr ? bound_of_index(self, index_of_side(car(side))) : nullptr;
  if (bound != nullptr) {
    IterationBound_normalize(bound);
    node_ptr index = IterationBound_get_index_var(bound);
    // A lower limit still unknown (-1) counts from 0.
    const int lower = IterationBound_get_lower_bound(bound) == -1 ? 0 : IterationBound_get_lower_bound(bound);
    // The limit is exclusive and at least `size`. With size 3 and a bound's limit of 5, v runs up
    // to 4, and the condition below decides which of these values count.
    const int upper = std::max(size, IterationBound_get_upper_bound(bound));
    for (int v = lower; v < upper; ++v) {
      node_ptr at = number(nodes, v);
      node_ptr cond =
          NodeMgr_find_node(nodes, AND, ZelkNode_substitute(nodes, IterationBound_get_left_side(bound), index, at),
                            ZelkNode_substitute(nodes, IterationBound_get_right_side(bound), index, at));
      // Each variable in the condition is mapped to itself, so that evaluation keeps an unassigned
      // parameter such as N symbolic. The map serves all rounds, and entering a variable again
      // repeats the same pair.
      Set_t vars = Set_MakeEmpty();
      zelk_utils_get_vars_on_expr(env, cond, &vars);
      for (Set_Iterator_t i = Set_GetFirstIter(vars); !Set_IsEndIter(i); i = Set_GetNextIter(i)) {
        auto x = (node_ptr)Set_GetMember(vars, i);
        insert_assoc(values, x, x);
      }
      Set_ReleaseSet(vars);
      node_ptr value = ZelkNode_evaluate_expression(env, st, cond, values);
      // This value lies outside the bound whatever the parameters are, so its element gets no
      // connection.
      if (ExprMgr_is_false(exprs, value)) continue;
      // Changes self: its sides must be in the same normalized form as the index for the
      // substitution below to find it.
      self->lhs = ZelkNode_normalize(env, self->lhs);
      self->rhs = ZelkNode_normalize(env, self->rhs);
      node_ptr guard = self->guard;
      // A condition that is already true adds nothing, so the guard stays as it was, possibly
      // null. Otherwise the open condition joins the existing guard, or becomes the guard when
      // there was none.
      if (!ExprMgr_is_true(exprs, value)) {
        guard = self->guard != nullptr ? NodeMgr_find_node(nodes, AND, self->guard, value) : value;
      }
      ParamZelkConnection_ptr copy = ParamZelkConnection_copy(self);
      // The copy has its own bounds, so the one to drop is looked up there. With the index now a
      // number, its bound no longer applies and would otherwise leak once removed. Bounds of other
      // indices remain: s[i].p[j] becomes s[1].p[j], still iterating over j.
      IterationBound_ptr copied = bound_of_index(copy, index);
      if (copied != nullptr) {
        Olist_remove(copy->bounds, copied);
        IterationBound_destroy(copied);
      }
      copy->guard = guard;
      copy->lhs = ZelkNode_substitute(nodes, self->lhs, index, at);
      copy->rhs = ZelkNode_substitute(nodes, self->rhs, index, at);
      Olist_append(out, copy);
    }
  }
  // The symbol table and the map served the evaluation alone; the created connections do not refer
  // to them.
  ZelkSymbTable_destroy(st);
  free_assoc(values);
  return out;
}

// The spaces around the guard are printed even without one, so a connection with neither guard nor
// bounds ends in two spaces before the semicolon. Unlike in the contract head, a guard TRUE is
// printed.
void ParamZelkConnection_print(const ParamZelkConnection_ptr self, FILE* out)
{
  MasterPrinter_ptr p = printer_of(self->env);
  fprintf(out, "CONNECTION ");
  zelk_int::print_expr(p, out, self->lhs);
  fprintf(out, " := ");
  zelk_int::print_expr(p, out, self->rhs);
  fprintf(out, " ");
  if (self->guard != nullptr) {
    fprintf(out, "if (");
    zelk_int::print_expr(p, out, self->guard);
    fprintf(out, ")");
  }
  fprintf(out, " ");
  if (!Olist_is_empty(self->bounds)) {
    fprintf(out, "for ");
    for (Oiter it = Olist_first(self->bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
      IterationBound_print((IterationBound_ptr)Oiter_element(it), out);
      if (!Olist_iter_is_last(self->bounds, it)) fprintf(out, ", ");
    }
  }
  fprintf(out, ";\n");
}
