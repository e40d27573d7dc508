// Diverging-variable analysis: which variables of a discrete translation
// may grow without bound along a loop (clocks, time) and the conditions
// (thresholds) past which their comparisons no longer change value. It
// starts from the candidates in the map and drops every candidate used in a
// way the analysis cannot follow.
#pragma once

#include "kavri/core/time/untime/BaseNodeWalker.h"

typedef struct st_table* hash_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

// The map: variable -> NodeList of conditions over it (owned by the map).
// A walker keeps the nodes it has handled across collections.
struct DivergingVarsWalker : BaseNodeWalker_TAG {
  SymbTable_ptr st;
  hash_ptr map;         // set for one collection, null between
  NodeList_ptr handled;
};

void diverging_vars_walker_init(DivergingVarsWalker* self, TarvoEnv_ptr env, SymbTable_ptr st);
void diverging_vars_walker_deinit(DivergingVarsWalker* self);
// Analyses one expression against the map, changing it in place.
void collect_diverging_vars(DivergingVarsWalker* self, hash_ptr map, node_ptr expr);
// A new map with an empty list for each candidate.
hash_ptr DivergingVars_new_map(NodeList_ptr candidates);
void DivergingVars_free_map(hash_ptr map);
// The conditions of a variable (null when it is not in the map).
NodeList_ptr DivergingVars_get(hash_ptr map, node_ptr var);
void log_diverging_vars_map(TarvoEnv_ptr env, hash_ptr map, int level);
