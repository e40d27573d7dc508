// Iteration bounds of parametric items: lo R1 i R2 hi with R1, R2 one of
// < and <=, kept as the bound node cons(R1(lo, i), R2(i, hi)) and, once
// known, as integer limits [lower, upper) used to expand formulas over the
// index values.
#pragma once

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

typedef struct IterationBound_TAG* IterationBound_ptr;

// A bound over the node; integer limits are taken from number literals
// (the lower one as written, the upper one exclusive as written).
IterationBound_ptr IterationBound_create(TarvoEnv_ptr env, node_ptr bound);
void IterationBound_destroy(IterationBound_ptr self);
node_ptr IterationBound_get_left_side(const IterationBound_ptr self);
node_ptr IterationBound_get_right_side(const IterationBound_ptr self);
node_ptr IterationBound_get_lower_bound_node(const IterationBound_ptr self);
node_ptr IterationBound_get_upper_bound_node(const IterationBound_ptr self);
node_ptr IterationBound_get_index_var(const IterationBound_ptr self);
node_ptr IterationBound_get_self_as_node(const IterationBound_ptr self);
void IterationBound_set_lower_bound(IterationBound_ptr self, int value);
void IterationBound_set_upper_bound(IterationBound_ptr self, int value);
int IterationBound_get_lower_bound(const IterationBound_ptr self);
int IterationBound_get_upper_bound(const IterationBound_ptr self);
// A new cons list (private cells, elements shared) with every formula of
// `formulas` (one formula or a cons list of them) instantiated for each index
// value from the lower bound up to the upper bound excluded; a formula that
// does not mention the index variable is kept once.
node_ptr IterationBound_expand_formula(const IterationBound_ptr self, node_ptr formulas);

// The bounds of an item, a connection or an assignment as a list: the node
// holds one bound, or a list of bounds (a cons whose head is a bound).
std::vector<node_ptr> IterationBound_list(node_ptr bounds);
