// Parametric contracts and connections of parametric architectures.
// A parametric contract is a ZelkContract with an index variable, a guard
// and an iteration bound (both index and bound, or neither); a parametric
// connection a guarded connection over a list of iteration bounds, one per
// index variable. Both own their bounds; their nodes are shared.
#pragma once

#include <cstdio>

#include "zelk/core/ZelkContract.h"
#include "zelk/core/utils/IterationBound.h"

typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct st_table* hash_ptr;

typedef struct ParamZelkContract_TAG ParamZelkContract;
typedef ParamZelkContract* ParamZelkContract_ptr;
struct ParamZelkContract_TAG : ZelkContract_TAG {
  node_ptr index_var;                 // or none
  node_ptr guard;                     // or none: always
  IterationBound_ptr iteration_bound;  // or none; owned
};

// Takes the bound.
ParamZelkContract_ptr ParamZelkContract_create(TarvoEnv_ptr env, node_ptr name, node_ptr index_var,
                                               node_ptr assumption, node_ptr guarantee, node_ptr guard,
                                               IterationBound_ptr bound);
ParamZelkContract_ptr ParamZelkContract_copy(const ParamZelkContract_ptr self);
void ParamZelkContract_destroy(ParamZelkContract_ptr self);
void ParamZelkContract_normalize(ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_id(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_index_var(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_assumption(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_guarantee(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_guard(const ParamZelkContract_ptr self);
void ParamZelkContract_set_guard(ParamZelkContract_ptr self, node_ptr guard);
IterationBound_ptr ParamZelkContract_get_iteration_bound(const ParamZelkContract_ptr self);
bool ParamZelkContract_is_assumption_assertion(const ParamZelkContract_ptr self);
bool ParamZelkContract_is_guarantee_assertion(const ParamZelkContract_ptr self);
void ParamZelkContract_set_assumption_as_assertion(ParamZelkContract_ptr self);
void ParamZelkContract_set_guarantee_as_assertion(ParamZelkContract_ptr self);
void ParamZelkContract_unset_assumption_as_assertion(ParamZelkContract_ptr self);
void ParamZelkContract_unset_guarantee_as_assertion(ParamZelkContract_ptr self);
// No guard, or the guard TRUE; resp. the guard FALSE.
bool ParamZelkContract_is_guard_true(const ParamZelkContract_ptr self);
bool ParamZelkContract_is_guard_false(const ParamZelkContract_ptr self);
// cons(id, cons(cons(index, guard), bound node or none)), shared.
node_ptr ParamZelkContract_get_header_node(const ParamZelkContract_ptr self);
// The normalized guarantee, under the guard when there is one.
node_ptr ParamZelkContract_get_guarded_norm_guarantee(const ParamZelkContract_ptr self);
// The bound's index variable becomes `index` in the bound, the index field
// and the assumption and guarantee (those given as named assertions
// aside); the guard is left as it is.
void ParamZelkContract_rename_index_var(ParamZelkContract_ptr self, node_ptr index);
// The contract head, then "assume:" and "guarantee:" with the formulas.
void ParamZelkContract_print(const ParamZelkContract_ptr self, FILE* out);
// "CONTRACT id [i] (forall i, bound) if (guard)" of a header node, without
// a line end; the index and the guard TRUE are left out when absent.
void ParamNodes_print_param_contract_head(TarvoEnv_ptr env, node_ptr header, MasterPrinter_ptr printer, FILE* out);

typedef struct ParamZelkConnection_TAG ParamZelkConnection;
typedef ParamZelkConnection* ParamZelkConnection_ptr;
struct ParamZelkConnection_TAG : EnvObject_TAG {
  TarvoEnv_ptr env;  // the object's environment, kept at hand
  node_ptr lhs;
  node_ptr rhs;
  bool contains_big_or;   // the right side holds a big_or
  bool contains_big_and;  // the right side holds a big_and
  Olist_ptr bounds;       // IterationBound, one per index variable (owned)
  node_ptr guard;         // or none: always
};

// One bound per node of `bound_nodes` (or none), in order; the list is
// destroyed, not its nodes.
ParamZelkConnection_ptr ParamZelkConnection_create(TarvoEnv_ptr env, node_ptr lhs, node_ptr rhs, node_ptr guard,
                                                   Olist_ptr bound_nodes);
ParamZelkConnection_ptr ParamZelkConnection_copy(const ParamZelkConnection_ptr self);
void ParamZelkConnection_destroy(ParamZelkConnection_ptr self);
node_ptr ParamZelkConnection_get_left_side(const ParamZelkConnection_ptr self);
void ParamZelkConnection_set_left_side(ParamZelkConnection_ptr self, node_ptr lhs);
node_ptr ParamZelkConnection_get_right_side(const ParamZelkConnection_ptr self);
void ParamZelkConnection_set_right_side(ParamZelkConnection_ptr self, node_ptr rhs);
node_ptr ParamZelkConnection_get_guard(const ParamZelkConnection_ptr self);
void ParamZelkConnection_set_guard(ParamZelkConnection_ptr self, node_ptr guard);
Olist_ptr ParamZelkConnection_get_iteration_bounds(const ParamZelkConnection_ptr self);
// Does not free the list it replaces.
void ParamZelkConnection_set_iteration_bounds(ParamZelkConnection_ptr self, Olist_ptr bounds);
bool ParamZelkConnection_contains_big_or(const ParamZelkConnection_ptr self);
bool ParamZelkConnection_contains_big_and(const ParamZelkConnection_ptr self);
bool ParamZelkConnection_has_iterators(const ParamZelkConnection_ptr self);
// The node is an atom naming the index variable of one of the bounds.
bool ParamZelkConnection_has_index_var(const ParamZelkConnection_ptr self, node_ptr index);
// The bound of the index a side uses (the side itself when an atom, the
// sub-component's index of s[i].p, the index of p[i]); none for a leaf.
IterationBound_ptr ParamZelkConnection_get_it_bound_from_left_side(const ParamZelkConnection_ptr self);
IterationBound_ptr ParamZelkConnection_get_it_bound_from_right_side(const ParamZelkConnection_ptr self);
// Takes the bound found for the index node out of the list (not destroyed).
void ParamZelkConnection_remove_iteration_bound(ParamZelkConnection_ptr self, node_ptr index);
// New lists (the bounds shared) of the bounds whose index occurs in the
// side; of those both of whose limits are known, and of the others.
Olist_ptr ParamZelkConnection_get_it_bounds_from_left_side(const ParamZelkConnection_ptr self);
Olist_ptr ParamZelkConnection_get_it_bounds_from_right_side(const ParamZelkConnection_ptr self);
Olist_ptr ParamZelkConnection_get_instantiable_iter_bounds(const ParamZelkConnection_ptr self);
Olist_ptr ParamZelkConnection_get_non_instantiable_iter_bounds(const ParamZelkConnection_ptr self);
bool ParamZelkConnection_is_guard_true(const ParamZelkConnection_ptr self);
bool ParamZelkConnection_is_guard_false(const ParamZelkConnection_ptr self);
// Sides and guard normalized, all three on the left side's line.
void ParamZelkConnection_normalize(ParamZelkConnection_ptr self);
// Every parameter of the map (parameter -> value) replaced by its value in
// the sides, the guard and the comparisons of the bounds.
void ParamZelkConnection_assign_parameters(ParamZelkConnection_ptr self, hash_ptr values);
void ParamZelkConnection_rename_index_var(ParamZelkConnection_ptr self, node_ptr old_index, node_ptr new_index);
// A connection over an array of `size` sub-components whose bound is not
// yet numbers, as one guarded connection per element (a new list of new
// connections, in increasing index).
Olist_ptr ParamZelkConnection_expand_for_to_if(ParamZelkConnection_ptr self, int size);
// "CONNECTION lhs := rhs if (guard) for bounds;"
void ParamZelkConnection_print(const ParamZelkConnection_ptr self, FILE* out);
