// Predicates and variable clusters of a model, and counter invariants
// guessed from them. A predicate record is the shared node
// PRED(EQDEF(name, expression), NUMBER(time)); a cluster is a set of
// variables closed under occurring together in a predicate.
#pragma once

#include "tarvo/core/node/Set.h"

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct FsmBuilder_TAG* FsmBuilder_ptr;

// With no name, the printed expression names the predicate.
node_ptr pred_create(TarvoEnv_ptr env, node_ptr name, node_ptr expr, int time);
node_ptr pred_get_eqdef(node_ptr pred);
node_ptr pred_get_name(node_ptr pred);
node_ptr pred_get_expr(node_ptr pred);
int pred_get_time(node_ptr pred);

bool expr_contains_next(node_ptr e);
bool expr_contains_init(node_ptr e);

// Members are new CONS(cluster, predicates of the cluster) nodes; the
// caller releases both sets, frees each node and releases the set.
// The predicates of the hierarchy's constraints and assignments (new set).
Set_t _extract_predicates(SymbTable_ptr st, FlatHierarchy_ptr hierarchy);
Set_t Simp_Abs_get_clusters_and_predicates(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy);
// The clusters of the predicates of the hierarchy's constraints and
// assignments (a new set of new sets).
Set_t Simp_Abs_compute_clusters(FlatHierarchy_ptr hierarchy);
// A new hierarchy with the parts of `hierarchy` that concern `cluster`.
FlatHierarchy_ptr Simp_Abs_ComputeClusterFlatHierarchy(SymbTable_ptr st, FsmBuilder_ptr builder,
                                                       FlatHierarchy_ptr hierarchy, Set_t cluster);

// Guessed bounds v <= M of unsigned word counters (shared LE nodes).
Set_t Simp_RangeRed_detect_counter_invariants(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy);
typedef bool (*SimpCounterChecker)(void* a, FlatHierarchy_ptr hierarchy, void* d, void* b, void* c, node_ptr guess);
Set_t Simp_RangeRed_detect_and_check_counter_invariants(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, void* a, void* b,
                                                        void* c, void* d, SimpCounterChecker checker);
// Proves `guess` by SAT-based bounded model checking (dual algorithm,
// bound 3, forward closure) on the environment's model; `b` is the symbol
// table, which carries the environment.
bool Simp_RangeRed_detect_cnt_check_invar(void* a, FlatHierarchy_ptr hierarchy, void* d, void* b, void* c, node_ptr guess);
