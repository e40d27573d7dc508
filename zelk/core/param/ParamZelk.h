// Parametric contracts and connections of parametric architectures.
// A parametric contract is a ZelkContract with an index variable, a guard
// and an iteration bound; a parametric connection a guarded connection
// over a list of iteration bounds. Bounds are kept as their bound nodes
// cons(R1(lower, index), R2(index, upper)).
#pragma once

#include <cstdio>

#include "zelk/core/ZelkContract.h"

typedef struct ParamZelkContract_TAG* ParamZelkContract_ptr;
struct ParamZelkContract_TAG : ZelkContract_TAG {
  node_ptr index_var;
  node_ptr guard;
  node_ptr iteration_bound;
};

ParamZelkContract_ptr ParamZelkContract_create(TarvoEnv_ptr env, node_ptr name, node_ptr index_var,
                                               node_ptr assumption, node_ptr guarantee, node_ptr guard,
                                               node_ptr bound);
ParamZelkContract_ptr ParamZelkContract_copy(const ParamZelkContract_ptr self);
void ParamZelkContract_destroy(ParamZelkContract_ptr self);
void ParamZelkContract_normalize(ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_id(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_index_var(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_assumption(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_guarantee(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_guard(const ParamZelkContract_ptr self);
node_ptr ParamZelkContract_get_iteration_bound(const ParamZelkContract_ptr self);
// "CONTRACT name[..] (forall ..) if (..)" followed by the two formulas.
void ParamZelkContract_print(const ParamZelkContract_ptr self, FILE* out);
void ParamNodes_print_param_contract_head(TarvoEnv_ptr env, FILE* out, ParamZelkContract_ptr contract);

typedef struct ParamZelkConnection_TAG* ParamZelkConnection_ptr;
struct ParamZelkConnection_TAG {
  TarvoEnv_ptr env;
  node_ptr lhs;
  node_ptr rhs;
  node_ptr guard;
  node_ptr bounds;  // cons list of bound nodes, or none
};

ParamZelkConnection_ptr ParamZelkConnection_create(TarvoEnv_ptr env, node_ptr lhs, node_ptr rhs, node_ptr guard,
                                                   node_ptr bounds);
ParamZelkConnection_ptr ParamZelkConnection_copy(const ParamZelkConnection_ptr self);
void ParamZelkConnection_destroy(ParamZelkConnection_ptr self);
node_ptr ParamZelkConnection_get_left_side(const ParamZelkConnection_ptr self);
node_ptr ParamZelkConnection_get_right_side(const ParamZelkConnection_ptr self);
node_ptr ParamZelkConnection_get_guard(const ParamZelkConnection_ptr self);
node_ptr ParamZelkConnection_get_iteration_bounds(const ParamZelkConnection_ptr self);
// "CONNECTION lhs := rhs if (guard) for bounds;"
void ParamZelkConnection_print(const ParamZelkConnection_ptr self, FILE* out);
