// Predicate normalisation and extraction over the transcendental functions
// and pi: walkers for the core's predicate normaliser and extractor,
// registered as walker descriptors so that every master made afterwards
// has them. The functions are numeric: they hold no predicate of their own.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NodeWalker_TAG* NodeWalker_ptr;

NodeWalker_ptr TranscendentalPredicateNormaliser_create(TarvoEnv_ptr env, const char* name);
NodeWalker_ptr TranscendentalPredicateExtractor_create(TarvoEnv_ptr env, const char* name);

// "Transcendental Predicate Normaliser" / "Transcendental Predicate
// Extractor" descriptors in the environment's lists.
void TranscendentalPredicateNormaliserPkg_init(TarvoEnv_ptr env);
void TranscendentalPredicateNormaliserPkg_quit(TarvoEnv_ptr env);
void TranscendentalPredicateExtractorPkg_init(TarvoEnv_ptr env);
void TranscendentalPredicateExtractorPkg_quit(TarvoEnv_ptr env);

// The formula rewriter of the transcendental functions: operands are
// rewritten through the master; a power whose one side is temporal and
// whose other mentions inputs or next values gets that other side replaced
// by a monitor variable. "Wff rewriter transcendental" in the formula
// package's list of rewriters.
typedef struct WffRewriterBase_TAG* WffRewriterBase_ptr;
WffRewriterBase_ptr TranscendentalWffRewriter_create(TarvoEnv_ptr env);
void TranscendentalWffRewriterPkg_init(TarvoEnv_ptr env);
void TranscendentalWffRewriterPkg_quit(TarvoEnv_ptr env);
