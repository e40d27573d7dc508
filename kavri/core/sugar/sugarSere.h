// Utilities shared by the PSL rewritings: Boolean constructors that
// simplify as they build, walks to the ends of concatenation and fusion
// chains, the emptiness test and fixed length of a SERE, expansion of
// counted repetitions, and the atoms of a formula.
#pragma once

#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/node/Set.h"

PslNode_ptr Psl_make_and(NodeMgr_ptr nodes, PslNode_ptr a, PslNode_ptr b);
PslNode_ptr Psl_make_or(NodeMgr_ptr nodes, PslNode_ptr a, PslNode_ptr b);
PslNode_ptr Psl_make_not(NodeMgr_ptr nodes, PslNode_ptr a);
PslNode_ptr Psl_make_imply(NodeMgr_ptr nodes, PslNode_ptr a, PslNode_ptr b);

// The element {b} at the left (right) end of a chain of concatenations and
// fusions; the leftmost propositional star.
PslNode_ptr psl_node_sere_get_leftmost(PslNode_ptr r);
PslNode_ptr psl_node_sere_get_rightmost(PslNode_ptr r);
PslNode_ptr psl_node_sere_get_leftmost_prop_star(PslNode_ptr r);
// The operator of the node on the walk from r (left children for dir 1,
// right for dir 0) whose child is e; -1 when r is e.
int PSL_sere_rewrite_1_get_op(PslNode_ptr r, PslNode_ptr e, int dir);
// r with the element e removed from the end of its chain (null when r is
// e).
PslNode_ptr psl_node_prune_date07(NodeMgr_ptr nodes, PslNode_ptr r, PslNode_ptr e, int dir);
bool PSL_sere_rewrite_1_is_concat_fusion(PslNode_ptr r, int dir);
bool PSL_sere_rewrite_1_is_concat_fusion_prop_plus(PslNode_ptr r, int dir);
bool PSL_sere_rewrite_1_is_concat_fusion_prop_star(PslNode_ptr r, int dir);

// Whether the SERE matches the empty word.
bool psl_sere_contain_empty(PslNode_ptr r);
// The length of every word the SERE matches, or -1 when it is not fixed.
int psl_sere_compute_length(TarvoEnv_ptr env, PslNode_ptr r);
// r with every counted star expanded into concatenations (and ranges into
// alternatives).
PslNode_ptr psl_node_sere_remove_star_count(NodeMgr_ptr nodes, PslNode_ptr r);
// The atoms of a formula as core identifiers (the caller releases the set).
Set_t psl_SONFextract_atoms_date07(TarvoEnv_ptr env, PslNode_ptr formula);
