// Walker classes of the predicate normaliser and extractor, for packages
// that extend the core walkers.
#pragma once

#include <cstdint>

#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/utils/assoc.h"

typedef struct Slist_TAG* Slist_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct SymbType_TAG* SymbType_ptr;

// The descriptor list (created when absent).
Slist_ptr pne_walker_descriptors(TarvoEnv_ptr env, bool extractors);

struct PredicateNormaliserSupport {
  hash_ptr memo;  // the symbol table's handled hash
  TypeChecker_ptr checker;
  SymbTable_ptr st;
};

typedef struct PredicateNormaliserBase_TAG* PredicateNormaliserBase_ptr;
struct PredicateNormaliserBase_TAG : NodeWalker_TAG {
  node_ptr (*normalise_expr)(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, node_ptr expr,
                             node_ptr context, bool expand);
  node_ptr (*normalise_specification)(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, node_ptr spec);
  void (*get_predicates_only)(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, Set_t* preds,
                              node_ptr expr);
};

NodeWalker_ptr PredicateNormaliserCore_create(TarvoEnv_ptr env, const char* name);
// Initialisers for walkers allocated by a derived class: the base leaves the
// three operations pure, the core one installs the core operations over
// node types low .. low + num - 1. The deinitialisers release what the
// initialisers set up.
void predicate_normaliser_base_init(PredicateNormaliserBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                    size_t num, bool can_handle_null);
void predicate_normaliser_base_deinit(PredicateNormaliserBase_ptr self);
void predicate_normaliser_core_init(PredicateNormaliserBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                    size_t num, bool can_handle_null);
void predicate_normaliser_core_deinit(PredicateNormaliserBase_ptr self);
// A walker for the node types low .. low + num - 1 whose three operations
// are left to a derived walker: called as they are, each one is an
// internal error.
NodeWalker_ptr PredicateNormaliserBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num,
                                              bool can_handle_null);
// The core operations, for walkers that extend the core ones: children are
// handed to the walker's own (overridden) operation when it handles them.
node_ptr predicate_normaliser_core_normalise_expr(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                 node_ptr expr, node_ptr context, bool expand);
void predicate_normaliser_core_get_predicates_only(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                   Set_t* preds, node_ptr expr);

// The extractor's shared state: the predicates and clusters found, the memo
// of computed results (key: CONTEXT(context, expression); an empty result
// is stored as a mark of its own), the word constants sets and the limit.
#define PNE_MEMO_EMPTY_SET ((void*)(intptr_t)5)
struct PredicateExtractorSupport {
  Set_t all_preds;
  Set_t unclustered;
  Set_t clusters;
  hash_ptr var_to_cluster;
  hash_ptr cluster_to_preds;
  hash_ptr memo;
  Set_t word0, word1, word01;
  TypeChecker_ptr checker;
  SymbTable_ptr st;
  bool use_limit;
};

typedef struct PredicateExtractorBase_TAG* PredicateExtractorBase_ptr;
struct PredicateExtractorBase_TAG : NodeWalker_TAG {
  Set_t (*compute_preds)(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s, node_ptr expr, node_ptr ctx);
};

// A walker for the node types low .. low + num - 1 whose compute_preds is
// left to a derived walker: called as it is, it is an internal error.
NodeWalker_ptr PredicateExtractorBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num,
                                             bool can_handle_null);

struct MasterCompilePredicateExtractor_TAG : MasterNodeWalker_TAG {
  PredicateExtractorSupport* support;
};

// What the normaliser and the extractor walkers share.
// Boolean, and boolean or a set of booleans (a null type is neither).
bool pne_is_bool(SymbType_ptr t);
bool pne_is_bool_or_set(SymbType_ptr t);
// The registered walker of `master` that handles `expr`; when there is none
// the line `missing` and the expression are reported and the program ends
// with status 1.
NodeWalker_ptr pne_find_walker(MasterNodeWalker_ptr master, node_ptr expr, const char* missing);
// Initialises a master and registers a walker made from each registered
// descriptor of the extractors (or of the normalisers).
void pne_master_init(MasterNodeWalker_ptr master, TarvoEnv_ptr env, bool extractors);
// Finalize of the core walkers (they own nothing beyond the walker).
void pne_core_walker_finalize(Object_ptr object, void* arg);

NodeWalker_ptr PredicateExtractorCore_create(TarvoEnv_ptr env, const char* name);
// Initialisers for walkers allocated by a derived class, as for the
// normaliser walkers.
void predicate_extractor_base_init(PredicateExtractorBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                   size_t num, bool can_handle_null);
void predicate_extractor_base_deinit(PredicateExtractorBase_ptr self);
void predicate_extractor_core_init(PredicateExtractorBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                   size_t num, bool can_handle_null);
void predicate_extractor_core_deinit(PredicateExtractorBase_ptr self);
Set_t predicate_extractor_core_compute_preds(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s,
                                             node_ptr expr, node_ptr context);

#include <functional>
#include <vector>

// The defines reachable from the define `name` through the bodies of
// defines (flattened), dependencies first, `name` last; a define for which
// `done` answers true is neither listed nor entered. Walkers evaluate
// define bodies in this order before a define chain so that their own
// recursion finds every inner define already memoised.
std::vector<node_ptr> pne_defines_in_dependency_order(SymbTable_ptr st, node_ptr name,
                                                      const std::function<bool(node_ptr)>& done);
