// Boolean abstraction of a model around a cluster of variables whose
// behaviour stays exact: in the next-state assignments, Boolean
// subexpressions that depend on variables outside the cluster become fresh
// unconstrained Boolean state variables, so the abstract model can do at
// least what the concrete one can. Weak mode replaces only the largest
// cluster-free Boolean subexpressions where they meet cluster logic ("__BA_"
// names); aggressive mode replaces every Boolean subexpression that depends
// on a variable outside the cluster ("__AA_" names). Also the cluster report
// that writes per-cluster models, maps and test models.
#pragma once

#include <cstdio>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct FsmBuilder_TAG* FsmBuilder_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

// A new hierarchy over a new copy of the symbol table (the caller destroys
// both); `map_file` (or null) gets the fresh variables and what they stand for.
FlatHierarchy_ptr Simp_Abs_boolean_abstract(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, Set_t cluster,
                                            bool aggressive, FILE* map_file);

// `*free_of_cluster` (when given) tells whether e has no cluster variable.
node_ptr do_weak_boolean_abstraction(node_ptr e, SymbTable_ptr st, SymbLayer_ptr layer, Set_t cluster, hash_ptr map,
                                     hash_ptr memo, FlatHierarchy_ptr hierarchy, bool* free_of_cluster);
node_ptr do_aggressive_boolean_abstraction(node_ptr e, SymbTable_ptr st, SymbLayer_ptr layer, Set_t cluster,
                                           hash_ptr map, hash_ptr memo, FlatHierarchy_ptr hierarchy);
node_ptr __do_boolean_abstraction(node_ptr o, node_ptr e, SymbTable_ptr st, SymbLayer_ptr layer, hash_ptr map,
                                  FlatHierarchy_ptr hierarchy);
assoc_retval logic_elimination_free_node(void* key, void* value, void* nodes);

// The cluster report (see the implementation for the files written).
void Simp_Abs_compute_clusters_and_write(TarvoEnv_ptr env, SymbTable_ptr st, FsmBuilder_ptr builder,
                                         FlatHierarchy_ptr hierarchy, FILE* out, bool print_predicates,
                                         Set_t cluster_numbers, Set_t variables, const char* model_prefix,
                                         bool abstract, bool aggressive, const char* map_prefix,
                                         const char* test_prefix);
