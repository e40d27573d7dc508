// Dependency analysis, predicate extraction and predicate normalisation of
// timed expressions: `time` depends on no variable, is a predicate subject
// of its own for the extractor and is rebuilt by the normaliser; every
// other node goes to the extended walkers.
#pragma once

#include "kavri/core/compile/KavriWalkers.h"

typedef struct TimedPredicateExtractor_TAG* TimedPredicateExtractor_ptr;
typedef struct TimedPredicateNormaliser_TAG* TimedPredicateNormaliser_ptr;

struct TimedPredicateExtractor_TAG : KavriPredicateExtractor_TAG {};
struct TimedPredicateNormaliser_TAG : KavriPredicateNormaliser_TAG {};

// "Timed Dependency core" (types 100..274), in place of the extended
// dependency walker in the environment's dependency master: `time` depends
// on nothing; time_until and time_since are removed before dependencies are
// asked for; every other node is the extended walker's. The core walk
// treats `time` nested under core operators in place, as a leaf.
typedef struct TimedDependencyCore_TAG* TimedDependencyCore_ptr;
struct TimedDependencyCore_TAG : KavriDependencyCore_TAG {};
TimedDependencyCore_ptr TimedDependencyCore_create(TarvoEnv_ptr env, const char* name);

void TimedDependencyPkg_init(TarvoEnv_ptr env);
void TimedDependencyPkg_quit(TarvoEnv_ptr env);

NodeWalker_ptr TimedPredicateExtractor_create(TarvoEnv_ptr env, const char* name);
NodeWalker_ptr TimedPredicateNormaliser_create(TarvoEnv_ptr env, const char* name);
// Replace the extended extractor and normaliser entries of the
// environment's registries by "Timed Predicate Extractor" and "Timed
// Predicate Normaliser"; the quits remove them.
void TimedPredicateExtractorPkg_init(TarvoEnv_ptr env);
void TimedPredicateExtractorPkg_quit(TarvoEnv_ptr env);
void TimedPredicateNormaliserPkg_init(TarvoEnv_ptr env);
void TimedPredicateNormaliserPkg_quit(TarvoEnv_ptr env);
