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

// Flattening: an EXISTS node becomes the EXISTS node of its flattened
// variables and body (in the flattening's mode: with defines expanded or
// not); the other node types of the range give null. The flattener's table
// of node types is shared by every environment, so the installation stays
// when one environment stops the package.
struct SymbTable_TAG;
typedef struct SymbTable_TAG* SymbTable_ptr;
struct node;
typedef struct node* node_ptr;
node_ptr flattener_aprob_flatten(SymbTable_ptr st, node_ptr expr, node_ptr context, bool expand_defines);
void FlattenerAprob_install();
