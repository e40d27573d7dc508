// Predicate normalisation and extraction.
//
// The normaliser rewrites an expression so that every boolean
// subexpression built from non-boolean parts is an atomic predicate
// (if-then-else pushed up out of arithmetic and comparisons). The
// extractor evaluates non-boolean subexpressions to the sets of values they
// can take, collects the predicates of a model and groups its variables
// into clusters of variables that share a predicate.
//
// Walkers are created from descriptor lists of the environment; a package
// may replace a core walker by unregistering its descriptor by name and
// registering its own.
#pragma once

#include <cstdio>

#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/Set.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;

struct PneWalkerDescriptor {
  const char* name;
  NodeWalker_ptr (*create)(TarvoEnv_ptr env, const char* name);
};

void PnePkg_init(TarvoEnv_ptr env);
void PnePkg_quit(TarvoEnv_ptr env);
void PredicateNormaliserPkg_init(TarvoEnv_ptr env);
void PredicateNormaliserPkg_quit(TarvoEnv_ptr env);
void PredicateExtractorPkg_init(TarvoEnv_ptr env);
void PredicateExtractorPkg_quit(TarvoEnv_ptr env);
// The descriptor is copied.
void PnePkg_register_predicate_normaliser_walker(TarvoEnv_ptr env, const PneWalkerDescriptor* d);
bool PnePkg_unregister_predicate_normaliser_walker(TarvoEnv_ptr env, const char* name);
void PnePkg_register_predicate_extractor_walker(TarvoEnv_ptr env, const PneWalkerDescriptor* d);
bool PnePkg_unregister_predicate_extractor_walker(TarvoEnv_ptr env, const char* name);

/* -------------------------------------------------------------- normaliser */

typedef struct MasterCompilePredicateNormaliser_TAG* MasterCompilePredicateNormaliser_ptr;

MasterCompilePredicateNormaliser_ptr MasterCompilePredicateNormaliser_create(SymbTable_ptr st);
void MasterCompilePredicateNormaliser_destroy(MasterCompilePredicateNormaliser_ptr self);
node_ptr MasterCompilePredicateNormaliser_normalise_expr(MasterCompilePredicateNormaliser_ptr self, node_ptr expr,
                                                         bool expand_defines);
node_ptr MasterCompilePredicateNormaliser_normalise_specification(MasterCompilePredicateNormaliser_ptr self,
                                                                  node_ptr spec);
// Adds the predicates of a normalised expression to *preds.
void MasterCompilePredicateNormaliser_get_predicates_only(MasterCompilePredicateNormaliser_ptr self, Set_t* preds,
                                                          node_ptr expr);
void MasterCompilePredicateNormaliser_print_predicates_only(MasterCompilePredicateNormaliser_ptr self, FILE* out,
                                                            node_ptr expr);

/* --------------------------------------------------------------- extractor */

typedef struct MasterCompilePredicateExtractor_TAG* MasterCompilePredicateExtractor_ptr;
// Extraction results: a Set of values, or one of these codes.
#define PREDICATES_TRUE ((Set_t)(intptr_t)1)
#define PREDICATES_FALSE ((Set_t)(intptr_t)2)
#define PREDICATES_ARBITRARY ((Set_t)(intptr_t)3)
#define PREDICATES_OVERAPPROX ((Set_t)(intptr_t)4)
typedef Set_t PredicateSetOrCode;

MasterCompilePredicateExtractor_ptr MasterCompilePredicateExtractor_create(SymbTable_ptr st, bool use_limit);
void MasterCompilePredicateExtractor_destroy(MasterCompilePredicateExtractor_ptr self);
// Owned by the extractor.
PredicateSetOrCode MasterCompilePredicateExtractor_compute_preds(MasterCompilePredicateExtractor_ptr self, node_ptr expr);
void MasterCompilePredicateExtractor_compute_preds_from_hierarchy(MasterCompilePredicateExtractor_ptr self,
                                                                  FlatHierarchy_ptr fh);
Set_t MasterCompilePredicateExtractor_get_all_preds(MasterCompilePredicateExtractor_ptr self);
Set_t MasterCompilePredicateExtractor_get_all_clusters(MasterCompilePredicateExtractor_ptr self);
Set_t MasterCompilePredicateExtractor_get_var_cluster(MasterCompilePredicateExtractor_ptr self, node_ptr var);
Set_t MasterCompilePredicateExtractor_get_preds_of_a_cluster(MasterCompilePredicateExtractor_ptr self,
                                                            Set_t cluster);
void MasterCompilePredicateExtractor_print(MasterCompilePredicateExtractor_ptr self, FILE* out,
                                           bool print_predicates, bool print_clusters);
