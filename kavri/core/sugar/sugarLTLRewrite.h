// LTL rewriting on shared expression nodes: the shapes of G and F (also
// written false R phi and true U phi), negation with constant folding, the
// dual (negation pushed to the atoms), the pure-universal and pure-eventual
// tests, a sound syntactic implication test with simplifying conjunction
// and disjunction, equality propagation in conjunctions, and the classical
// LTL simplification rules for nested temporal operators, applied to a
// fixpoint.
#ifndef KAVRI_CORE_SUGAR_SUGARLTLREWRITE_H
#define KAVRI_CORE_SUGAR_SUGARLTLREWRITE_H

#include "tarvo/core/utils/node.h"

typedef struct SymbTable_TAG* SymbTable_ptr;

bool LTL_treecmp(node_ptr a, node_ptr b);
bool LTL_is_Globally(node_ptr f);
node_ptr LTL_Globally_get_phi(node_ptr f);
bool LTL_is_Eventually(node_ptr f);
node_ptr LTL_Eventually_get_phi(node_ptr f);
node_ptr LTL_make_not(NodeMgr_ptr mgr, node_ptr f, bool* changed);
node_ptr LTL_dual(NodeMgr_ptr mgr, node_ptr f);
bool LTL_puf(node_ptr f);
bool LTL_pef(node_ptr f);
node_ptr LTL_rename_X_to_next(NodeMgr_ptr mgr, node_ptr f);

bool LTL_syntactically_implies(NodeMgr_ptr mgr, node_ptr a, node_ptr b);
node_ptr LTL_make_and(NodeMgr_ptr mgr, node_ptr a, node_ptr b, bool* changed, bool check);
node_ptr LTL_make_or(NodeMgr_ptr mgr, node_ptr a, node_ptr b, bool* changed);

node_ptr LTL_simplify_equal_and_notequal(SymbTable_ptr st, node_ptr e, bool* changed);
node_ptr collect_and_equal(NodeMgr_ptr mgr, node_ptr f, node_ptr list);
node_ptr LTL_and_equal_simplify_aux(SymbTable_ptr st, node_ptr f, node_ptr eq, bool* changed);
node_ptr LTL_and_equal_simplify(SymbTable_ptr st, node_ptr f, bool* changed);
node_ptr LTL_simplify_and_equal(SymbTable_ptr st, node_ptr f);

// Invariant extraction: a state formula becomes an invariant, a next-state
// formula a transition constraint (X renamed to next). An LTL conjunction
// is split into initial constraints, G of state formulas (invariants), G of
// next-state formulas (transitions) and the rest. The in/out arguments are
// conjoined to, the new part first.
void Prop_extract_invar_trans(NodeMgr_ptr mgr, node_ptr f, node_ptr* invar, node_ptr* trans);
void LTL_extract_invar_trans(NodeMgr_ptr mgr, node_ptr f, node_ptr* rest, node_ptr* init, node_ptr* invar,
                             node_ptr* trans);

node_ptr LTL_rewrite_SB00_EH00(SymbTable_ptr st, node_ptr f);
node_ptr LTL_rewrite_SB00_EH00_aux(SymbTable_ptr st, node_ptr f, bool* changed);
void sb00_eh00_memoize_init(TarvoEnv_ptr env);
void sb00_eh00_memoize_quit(TarvoEnv_ptr env);
void sb00_eh00_memoize(TarvoEnv_ptr env, node_ptr key, node_ptr value);
node_ptr sb00_eh00_memoized(TarvoEnv_ptr env, node_ptr key);

#endif
