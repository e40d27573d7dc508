// Walkers for the expressions that quantifier elimination builds and the
// model language has no syntax for: EXISTS (variables, body), SUBST_MARK
// (a sub-expression awaiting a substitution) and BDD_LEAF (a referenced
// BDD). A type checker, a normaliser and a printer, each for the node types
// 3500 to 3503, and the flattening of EXISTS; the quantifier-elimination
// package registers them.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct NodeWalker_TAG* NodeWalker_ptr;

NodeWalker_ptr CheckerAprob_create(TarvoEnv_ptr env, const char* name);
NodeWalker_ptr NormalizerAprob_create(TarvoEnv_ptr env, const char* name);
NodeWalker_ptr PrinterAprob_create(DDMgr_ptr dd, const char* name);

// Flattening: an EXISTS node becomes a new (unshared) EXISTS node of its
// flattened variables and body, in the flattening's mode; the other node
// types of the range give null.
NodeWalker_ptr FlattenerAprob_create(TarvoEnv_ptr env, const char* name);
