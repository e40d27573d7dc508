// Iteration bounds of parametric items: lo R1 i R2 hi with R1, R2 one of
// < and <=, kept as the two comparison nodes R1(lo, i) and R2(i, hi)
// (shared nodes, never freed here) and, once evaluated, as the half-open
// integer range [lower, upper) of the index values (-1 until evaluated).
#pragma once

#include <cstdio>
#include <vector>

#include "zelk/core/parser/ParamNodes.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

typedef struct IterationBound_TAG IterationBound;
typedef IterationBound* IterationBound_ptr;

// A bound over the node cons(R1(lo, i), R2(i, hi)); both limits -1.
IterationBound_ptr IterationBound_create(TarvoEnv_ptr env, node_ptr bound);
IterationBound_ptr IterationBound_copy(const IterationBound_ptr self);
void IterationBound_destroy(IterationBound_ptr self);
node_ptr IterationBound_get_left_side(const IterationBound_ptr self);
void IterationBound_set_left_side(IterationBound_ptr self, node_ptr left);
node_ptr IterationBound_get_right_side(const IterationBound_ptr self);
void IterationBound_set_right_side(IterationBound_ptr self, node_ptr right);
node_ptr IterationBound_get_lower_bound_node(const IterationBound_ptr self);
node_ptr IterationBound_get_upper_bound_node(const IterationBound_ptr self);
node_ptr IterationBound_get_index_var(const IterationBound_ptr self);
node_ptr IterationBound_get_self_as_node(const IterationBound_ptr self);
void IterationBound_set_lower_bound(IterationBound_ptr self, int value);
void IterationBound_set_upper_bound(IterationBound_ptr self, int value);
int IterationBound_get_lower_bound(const IterationBound_ptr self);
int IterationBound_get_upper_bound(const IterationBound_ptr self);
// Both bound expressions are numbers and the stored limits are the ones
// they give.
bool IterationBound_is_instantiated(const IterationBound_ptr self);
// An inverted range is an error, an empty one a warning (both with the
// line of the lower comparison).
void IterationBound_check_instantiation(const IterationBound_ptr self);
// Normalizes both sides, then puts `index` in place of the index variable.
void IterationBound_set_index_var(IterationBound_ptr self, node_ptr index);
// Both sides normalized; returns the new right side.
node_ptr IterationBound_normalize(IterationBound_ptr self);
// The bound as written, "lo <= i < hi".
void IterationBound_print(const IterationBound_ptr self, FILE* out);
// A new cons list (private cells, elements shared) with every formula of
// `formulas` (one formula or a cons list of them) instantiated for each index
// value from the lower bound up to the upper bound excluded; a formula that
// does not mention the index variable is kept once.
node_ptr IterationBound_expand_formula(const IterationBound_ptr self, node_ptr formulas);

// The bound nodes of a list of IterationBound (or none), in order.
typedef struct Olist_TAG* Olist_ptr;
std::vector<node_ptr> IterationBound_nodes(Olist_ptr bounds);
