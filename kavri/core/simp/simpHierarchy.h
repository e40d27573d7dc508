// Clean-up of flat hierarchies (variables and DEFINEs nothing uses any
// more) and predicate normalisation of hierarchies and expressions.
#pragma once

#include <cstdio>

#include "tarvo/core/node/Set.h"

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct MasterCompilePredicateNormaliser_TAG* MasterCompilePredicateNormaliser_ptr;

// Removes from the hierarchy the variables without assignment that no
// assignment, constraint or specification mentions; with
// `remove_from_layers`, also from their layers, with the DEFINEs over them.
void simp_cleanup_hierarchy(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, bool remove_from_layers);
// The variables a specification list depends on (a new set).
Set_t properties_get_dependencies(SymbTable_ptr st, node_ptr specs);
// A new hierarchy over the same table, every part predicate-normalised.
FlatHierarchy_ptr simp_expand_hierarcy(FlatHierarchy_ptr hierarchy);
// The specifications normalised, in reverse order and without names.
node_ptr normalise_specification_list(TarvoEnv_ptr env, MasterCompilePredicateNormaliser_ptr normaliser, node_ptr list);
// Prints the predicate-normalised expression, optionally as the TRANS of a
// model over the machine's variables, optionally as a DAG.
void Simp_normalize_predicate(TarvoEnv_ptr env, SexpFsm_ptr fsm, FILE* out, bool print_model, bool use_dag,
                              node_ptr expr);
