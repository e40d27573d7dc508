// Dependency, predicate and flattening services of the extended model
// language, and the extended node normalizer.
//
// The predicate normaliser and extractor walkers (types 100..274, NULL
// handled) take the place of the core ones in the environment's walker
// registries: they handle PLUS_INFINITY and the at-expressions "@F~" /
// "@O~" themselves and run the core operation, as themselves, on every
// other node, so that extended nodes nested in core operators come back.
// The dependency and flattener walkers take the place of the core ones in
// the environment's masters in the same way.
#pragma once

#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/compile/flattening/FlattenerCore.h"
#include "tarvo/core/compile/pne/pneInt.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"

typedef struct KavriPredicateExtractor_TAG* KavriPredicateExtractor_ptr;
typedef struct KavriPredicateNormaliser_TAG* KavriPredicateNormaliser_ptr;
typedef struct KavriNormalizer_TAG* KavriNormalizer_ptr;

struct KavriPredicateExtractor_TAG : PredicateExtractorBase_TAG {};
struct KavriPredicateNormaliser_TAG : PredicateNormaliserBase_TAG {};
struct KavriNormalizer_TAG : NormalizerBase_TAG {};

/* ------------------------------------------------------------- dependency */

// "Kavri Dependency core" (types 100..274, NULL handled), in place of the
// core walker "Dependency core" in the environment's dependency master:
// function applications depend on the function name and the arguments,
// floor on its operand, at-expressions on both operands, the infinity
// bound and the real constants on nothing; every other node is the core
// computation's. The core walk keeps treating the in-range extended nodes
// itself, with the same answers.
typedef struct KavriDependencyCore_TAG* KavriDependencyCore_ptr;
struct KavriDependencyCore_TAG : DependencyCore_TAG {};
KavriDependencyCore_ptr KavriDependencyCore_create(TarvoEnv_ptr env, const char* name);
void kavri_dependency_core_init(KavriDependencyCore_ptr self, TarvoEnv_ptr env, const char* name, int first,
                                size_t count);
void kavri_dependency_core_deinit(KavriDependencyCore_ptr self);
Set_t kavri_dependency_core_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula,
                                             node_ptr context, int filter, bool preserve_time, int time,
                                             hash_ptr cache);
void KavriDependencyPkg_init(TarvoEnv_ptr env);
void KavriDependencyPkg_quit(TarvoEnv_ptr env);

/* -------------------------------------------------------------- flattening */

// "Kavri Flattener" (types 100..274), in place of "Flattener core" in the
// environment's flattener master: PLUS_INFINITY becomes its shared leaf and
// the at-expressions shared nodes over their flattened operands; every
// other node is the core flattener's. New nodes carry the line of the node
// being flattened. The quit removes it and does not put the core one back.
typedef struct KavriFlattener_TAG* KavriFlattener_ptr;
struct KavriFlattener_TAG : FlattenerCore_TAG {};
KavriFlattener_ptr KavriFlattener_create(TarvoEnv_ptr env);
void KavriFlattener_destroy(KavriFlattener_ptr self);
void kavri_flattener_init(KavriFlattener_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count);
void kavri_flattener_deinit(KavriFlattener_ptr self);
node_ptr kavri_flattener_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                 node_ptr context, int mode);
void KavriFlatteningPkg_init(TarvoEnv_ptr env);
void KavriFlatteningPkg_quit(TarvoEnv_ptr env);

/* --------------------------------------------------- predicate extraction */

NodeWalker_ptr KavriPredicateExtractor_create(TarvoEnv_ptr env, const char* name);
void KavriPredicateExtractor_destroy(KavriPredicateExtractor_ptr self);
void kavri_predicate_extractor_init(KavriPredicateExtractor_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                    size_t num);
void kavri_predicate_extractor_deinit(KavriPredicateExtractor_ptr self);
Set_t kavri_predicate_extractor_compute_preds(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s,
                                              node_ptr expr, node_ptr context);
// Replaces the registry entry "Predicate Extractor core" by
// "Kavri Predicate Extractor"; extractors made later use it.
void KavriPredicateExtractorPkg_init(TarvoEnv_ptr env);
void KavriPredicateExtractorPkg_quit(TarvoEnv_ptr env);

/* ------------------------------------------------ predicate normalisation */

NodeWalker_ptr KavriPredicateNormaliser_create(TarvoEnv_ptr env, const char* name);
void KavriPredicateNormaliser_destroy(KavriPredicateNormaliser_ptr self);
void kavri_predicate_normaliser_init(KavriPredicateNormaliser_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                     size_t num);
void kavri_predicate_normaliser_deinit(KavriPredicateNormaliser_ptr self);
node_ptr kavri_predicate_normaliser_normalise_expr(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                   node_ptr expr, node_ptr context, bool expand);
node_ptr kavri_predicate_normaliser_normalise_specification(PredicateNormaliserBase_ptr self,
                                                            PredicateNormaliserSupport* s, node_ptr spec);
void kavri_predicate_normaliser_get_predicates_only(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                    Set_t* preds, node_ptr expr);
// Replaces "Predicate Normaliser core" by "Kavri Predicate Normaliser".
void KavriPredicateNormaliserPkg_init(TarvoEnv_ptr env);
void KavriPredicateNormaliserPkg_quit(TarvoEnv_ptr env);

/* -------------------------------------------------------------- normalizer */

// Node types 272..274, NULL handled: the at-expressions become shared
// nodes over their normalised operands.
KavriNormalizer_ptr KavriNormalizer_create(TarvoEnv_ptr env, const char* name);
void KavriNormalizer_destroy(KavriNormalizer_ptr self);
void kavri_normalizer_init(KavriNormalizer_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void kavri_normalizer_deinit(KavriNormalizer_ptr self);
// Registers "Kavri Normalizer" in the environment's normalizer master.
void KavriNormalizerPkg_init(TarvoEnv_ptr env);
void KavriNormalizerPkg_quit(TarvoEnv_ptr env);
