// Temporal-logic formulas over shared nodes: the plain constructors (only
// TRUE/FALSE absorption in conjunction and disjunction, nothing else is
// simplified), the temporal depth of a formula, the propositional test,
// conversion to negation normal form, and the environment's list of
// formula-rewriter factories.
#pragma once

#include "tarvo/core/utils/node.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct WffRewriterBase_TAG* WffRewriterBase_ptr;

// Environment key of the Slist of rewriter factories (front = first tried).
#define ENV_WFF_REWRITER_LIST "ENV_WFF_REWRITER_LIST"
// Handled hash of the environment memoising the normal forms: the key
// CONS(formula, polarity) maps to the normal form (polarity 1 = the formula,
// 0 = its negation, stored as the raw integer in the right child).
#define ENV_WFF_NNF_HASH "ewnh"

// A factory makes a new formula rewriter for the environment.
typedef WffRewriterBase_ptr (*WffRewriterFactory)(TarvoEnv_ptr env);

void WffPkg_register_rewriter(TarvoEnv_ptr env, WffRewriterFactory factory);
// Removes every occurrence; false (and no change) when there was none.
bool WffPkg_unregister_rewriter(TarvoEnv_ptr env, WffRewriterFactory factory);

/* ----------------------------------------------------- constructors */
// The TRUE/FALSE tests of and/or compare with the shared TRUEEXP/FALSEEXP
// nodes by pointer; equal operands are not merged.
node_ptr Wff_make_truth(NodeMgr_ptr nodes);
node_ptr Wff_make_falsity(NodeMgr_ptr nodes);
node_ptr Wff_make_not(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_and(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_or(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_implies(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_iff(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_next(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_opnext(NodeMgr_ptr nodes, node_ptr f);
// f under n OP_NEXT operators; f itself for n <= 0.
node_ptr Wff_make_opnext_times(NodeMgr_ptr nodes, node_ptr f, int n);
node_ptr Wff_make_opprec(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_opnotprecnot(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_globally(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_eventually(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_historically(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_once(NodeMgr_ptr nodes, node_ptr f);
node_ptr Wff_make_until(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_since(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_releases(NodeMgr_ptr nodes, node_ptr f, node_ptr g);
node_ptr Wff_make_triggered(NodeMgr_ptr nodes, node_ptr f, node_ptr g);

/* ---------------------------------------------- queries, conversion */
// The largest number of temporal operators nested along a root path. The
// formula must be in negation normal form without implications; any other
// node is an internal error.
int Wff_get_depth(TarvoEnv_ptr env, node_ptr f);

// Whether f, read in `context` (NULL for none), is a well-formed boolean
// expression without temporal operators; `next` is accepted only when
// `is_next_allowed`. Type-checks f when it has not been checked yet.
bool Wff_is_propositional(SymbTable_ptr table, node_ptr f, node_ptr context, bool is_next_allowed);

// The negation normal form of f: negations only on atoms, implications and
// (x)or/iff/case expanded, temporal negations pushed through their duals.
// Memoised per (formula, polarity) for the life of the environment.
node_ptr Wff2Nnf(TarvoEnv_ptr env, node_ptr f);
