// The behaviour of one hybrid process as formulas over its variables: an
// initial condition, an invariant, a transition relation, the flow (with
// der()) and explicit flow of timed steps, an urgency condition, fairness
// constraints and assignment lists. A plain container: conditions
// accumulate by the expression manager's simplifying AND (OR for urgency),
// assignment lists own their frozen (variable, value) pairs.
#pragma once

#include "tarvo/core/utils/Olist.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Pair_TAG* Pair_ptr;
typedef struct DravinSymbolicHA_TAG* DravinSymbolicHA_ptr;

// Assignment kinds of the assignment iterator.
enum { DRAVIN_SHA_INIT_ASSIGN = 1, DRAVIN_SHA_INVAR_ASSIGN = 2, DRAVIN_SHA_NEXT_ASSIGN = 4 };

DravinSymbolicHA_ptr DravinSymbolicHA_create(TarvoEnv_ptr env);
void DravinSymbolicHA_destroy(DravinSymbolicHA_ptr self);

void DravinSymbolicHA_add_init_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_invar_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_trans_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_flow_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_explicit_flow_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_urgent_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_justice_expr(DravinSymbolicHA_ptr self, node_ptr e);
void DravinSymbolicHA_add_compassion_expr(DravinSymbolicHA_ptr self, node_ptr e);
node_ptr DravinSymbolicHA_get_init_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_invar_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_trans_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_flow_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_explicit_flow_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_urgent_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_justice_expr(const DravinSymbolicHA_ptr self);
node_ptr DravinSymbolicHA_get_compassion_expr(const DravinSymbolicHA_ptr self);

void DravinSymbolicHA_add_init_assign(DravinSymbolicHA_ptr self, node_ptr var, node_ptr value);
void DravinSymbolicHA_add_invar_assign(DravinSymbolicHA_ptr self, node_ptr var, node_ptr value);
void DravinSymbolicHA_add_next_assign(DravinSymbolicHA_ptr self, node_ptr var, node_ptr value);
Oiter DravinSymbolicHAAssignIter_get_first(const DravinSymbolicHA_ptr self, int kind);
Oiter DravinSymbolicHAAssignIter_get_next(Oiter it);
bool DravinSymbolicHAAssignIter_is_end(Oiter it);
Pair_ptr DravinSymbolicHAAssignIter_elem(Oiter it);

void DravinSymbolicHA_add_pred(DravinSymbolicHA_ptr self, node_ptr pred);
void DravinSymbolicHA_add_mirror(DravinSymbolicHA_ptr self, node_ptr mirror);
Oiter DravinSymbolicHAPredIter_get_first(const DravinSymbolicHA_ptr self);
Oiter DravinSymbolicHAMirrorsIter_get_first(const DravinSymbolicHA_ptr self);
// Properties of kind 1, 2, 4, 8 or 16 (lists nothing fills yet).
Oiter DravinSymbolicHAPropIter_get_first(const DravinSymbolicHA_ptr self, int kind);
Oiter DravinSymbolicHAPredIter_get_next(Oiter it);
bool DravinSymbolicHAPredIter_is_end(Oiter it);
node_ptr DravinSymbolicHAPredIter_get_elem(Oiter it);
Oiter DravinSymbolicHAMirrorsIter_get_next(Oiter it);
bool DravinSymbolicHAMirrorsIter_is_end(Oiter it);
node_ptr DravinSymbolicHAMirrorsIter_get_elem(Oiter it);
Oiter DravinSymbolicHAPropIter_get_next(Oiter it);
bool DravinSymbolicHAPropIter_is_end(Oiter it);
node_ptr DravinSymbolicHAPropIter_elem(Oiter it);

// Stores a copy of the set; the old one is released.
void DravinSymbolicHA_set_dynamics(DravinSymbolicHA_ptr self, Set_t dynamics);
Set_t DravinSymbolicHA_get_dynamics(const DravinSymbolicHA_ptr self);
