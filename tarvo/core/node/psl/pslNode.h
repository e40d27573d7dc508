// PSL formulas as expression nodes. A PslNode is an ordinary node_ptr whose
// type is either a core node type with its core meaning or one of the PSL
// codes of psl_symbols.h; nodes are shared (hash-consed) unless a function
// says otherwise. This interface builds, inspects and compares such trees,
// and classifies whole formulas (propositional, LTL, OBE, supported subset).
//
// Invariants kept by the builders and relied on by every reader:
//  - each boolean expression used as a SERE sits under a PSL_SEREBRACKETS
//    node, and a braced SERE used as an element gets one more, so chains of
//    PSL_SEREBRACKETS occur; accessors of SERE elements look through them;
//  - value sets and lists built by the parser are CONS chains stored back to
//    front (the last written element first);
//  - a suffix implication is strong when its right child (a NOT marker) is
//    present, weak when it is nil.
#ifndef TARVO_CORE_PARSER_PSL_PSLNODE_H
#define TARVO_CORE_PARSER_PSL_PSLNODE_H

#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/psl/psl_symbols.h"

typedef node_ptr PslNode_ptr;
typedef short PslOp;

PslNode_ptr PslNode_convert_from_node_ptr(node_ptr expr);
node_ptr PslNode_convert_to_node_ptr(PslNode_ptr expr);

/* --------------------------------------------------- building, raw access */

PslNode_ptr psl_new_node(NodeMgr_ptr mgr, PslOp op, PslNode_ptr left, PslNode_ptr right);
PslNode_ptr PslNode_new_context(NodeMgr_ptr mgr, PslNode_ptr context, PslNode_ptr expr);
PslOp psl_node_get_op(PslNode_ptr n);
PslNode_ptr psl_node_get_left(PslNode_ptr n);
PslNode_ptr psl_node_get_right(PslNode_ptr n);
// Only on unshared nodes.
void psl_node_set_left(PslNode_ptr n, PslNode_ptr l);
void psl_node_set_right(PslNode_ptr n, PslNode_ptr r);

PslNode_ptr psl_node_make_true(NodeMgr_ptr mgr);
PslNode_ptr psl_node_make_false(NodeMgr_ptr mgr);
bool psl_node_is_true(PslNode_ptr e);
bool psl_node_is_false(PslNode_ptr e);
PslNode_ptr psl_node_make_number(NodeMgr_ptr mgr, int value);
bool psl_node_is_number(PslNode_ptr e);
int psl_node_number_get_value(PslNode_ptr e);
bool psl_node_is_word_number(PslNode_ptr e);
PslNode_ptr psl_node_make_failure(NodeMgr_ptr mgr, const char* message, int kind);
PslNode_ptr psl_node_make_case(NodeMgr_ptr mgr, PslNode_ptr cond, PslNode_ptr then,
                               PslNode_ptr next);
bool psl_node_is_case(PslNode_ptr e);
PslNode_ptr psl_node_get_case_cond(PslNode_ptr e);
PslNode_ptr psl_node_get_case_then(PslNode_ptr e);
PslNode_ptr psl_node_get_case_next(PslNode_ptr e);
bool psl_node_is_ite(PslNode_ptr e);
PslNode_ptr psl_node_get_ite_cond(PslNode_ptr e);
PslNode_ptr psl_node_get_ite_then(PslNode_ptr e);
PslNode_ptr psl_node_get_ite_else(PslNode_ptr e);
bool psl_node_is_range(PslNode_ptr e);
PslNode_ptr psl_node_range_get_low(PslNode_ptr e);
PslNode_ptr psl_node_range_get_high(PslNode_ptr e);
bool psl_node_is_boolean_type(PslNode_ptr e);
bool psl_node_is_infinite(PslNode_ptr e);
bool psl_node_is_id(PslNode_ptr e);
// True for NULL.
bool psl_node_is_leaf(PslNode_ptr e);

/* ----------------------------------------------------------------- SEREs */

bool psl_node_is_sere(PslNode_ptr e);
bool psl_node_is_serebrackets(PslNode_ptr e);
PslNode_ptr psl_node_make_sere_propositional(NodeMgr_ptr mgr, PslNode_ptr e);
PslNode_ptr psl_node_sere_propositional_get_expr(PslNode_ptr e);
PslNode_ptr psl_node_make_sere_concat(NodeMgr_ptr mgr, PslNode_ptr r, PslNode_ptr s);
PslNode_ptr psl_node_make_sere_star(NodeMgr_ptr mgr, PslNode_ptr r);
PslNode_ptr psl_node_sere_star_get_starred(PslNode_ptr e);
PslNode_ptr psl_node_make_sere_compound(NodeMgr_ptr mgr, PslNode_ptr r, PslOp op, PslNode_ptr s);
PslNode_ptr psl_node_make_sere_2ampersand(NodeMgr_ptr mgr, PslNode_ptr r, PslNode_ptr s);
bool psl_node_is_sere_compound_binary(PslNode_ptr e);
PslNode_ptr psl_node_sere_compound_get_left(PslNode_ptr e);
PslNode_ptr psl_node_sere_compound_get_right(PslNode_ptr e);
bool psl_node_sere_is_2ampersand(PslNode_ptr e);
bool psl_node_sere_is_or(PslNode_ptr e);
bool psl_node_sere_is_repeated(PslNode_ptr e);
bool psl_node_sere_is_star(PslNode_ptr e);
bool psl_node_sere_is_stareq(PslNode_ptr e);
bool psl_node_sere_is_starminusgt(PslNode_ptr e);
bool psl_node_sere_is_plus(PslNode_ptr e);
bool psl_node_sere_is_star_count(PslNode_ptr e);
bool psl_node_sere_is_star_count_zero(PslNode_ptr e);
PslNode_ptr psl_node_sere_star_get_count(PslNode_ptr e);
PslNode_ptr psl_node_sere_repeated_get_count(PslNode_ptr e);
PslNode_ptr psl_node_sere_repeated_get_expr(PslNode_ptr e);
PslOp psl_node_sere_repeated_get_op(PslNode_ptr e);
bool psl_node_sere_is_standalone_star(PslNode_ptr e);
bool psl_node_sere_is_standalone_plus(PslNode_ptr e);
// Both true for NULL.
bool psl_node_sere_is_concat(PslNode_ptr e);
bool psl_node_sere_is_fusion(PslNode_ptr e);
PslNode_ptr psl_node_sere_concat_get_left(PslNode_ptr e);
PslNode_ptr psl_node_sere_concat_get_right(PslNode_ptr e);
PslNode_ptr psl_node_sere_fusion_get_left(PslNode_ptr e);
PslNode_ptr psl_node_sere_fusion_get_right(PslNode_ptr e);
PslNode_ptr psl_node_sere_concat_get_leftmost(PslNode_ptr e);
PslNode_ptr psl_node_sere_concat_get_rightmost(PslNode_ptr e);
PslNode_ptr psl_node_sere_concat_cut_leftmost(NodeMgr_ptr mgr, PslNode_ptr e);
bool psl_node_sere_is_concat_fusion(PslNode_ptr e);
bool psl_node_sere_is_concat_fusion_holes_free(PslNode_ptr e);
bool psl_node_sere_is_concat_holes_free(PslNode_ptr e);
bool psl_node_sere_is_propositional(PslNode_ptr e);
bool psl_node_sere_is_trans_propositional(PslNode_ptr e);
bool psl_node_is_propstar(PslNode_ptr e);

/* --------------------------------- suffix implications, next, cons lists */

bool psl_node_is_suffix_implication(PslNode_ptr e);
bool psl_node_is_suffix_implication_weak(PslNode_ptr e);
bool psl_node_is_suffix_implication_strong(PslNode_ptr e);
PslNode_ptr psl_node_suffix_implication_get_premise(PslNode_ptr e);
PslNode_ptr psl_node_suffix_implication_get_consequence(PslNode_ptr e);
PslNode_ptr psl_node_make_extended_next(NodeMgr_ptr mgr, PslOp op, PslNode_ptr expr,
                                        PslNode_ptr when, PslNode_ptr cond);
bool psl_node_is_extended_next(PslNode_ptr e);
PslNode_ptr psl_node_extended_next_get_expr(PslNode_ptr e);
PslNode_ptr psl_node_extended_next_get_when(PslNode_ptr e);
PslNode_ptr psl_node_extended_next_get_condition(PslNode_ptr e);
PslNode_ptr psl_node_make_cons(NodeMgr_ptr mgr, PslNode_ptr elem, PslNode_ptr next);
PslNode_ptr psl_node_make_cons_new(NodeMgr_ptr mgr, PslNode_ptr elem, PslNode_ptr next);
bool psl_node_is_cons(PslNode_ptr e);
PslNode_ptr psl_node_cons_get_element(PslNode_ptr e);
PslNode_ptr psl_node_cons_get_next(PslNode_ptr e);
// Reverses an unshared CONS chain in place; returns the new head.
PslNode_ptr psl_node_cons_reverse(PslNode_ptr e);

/* ------------------------------------------- replicators and identifiers */

bool psl_node_is_repl_prop(PslNode_ptr e);
PslNode_ptr psl_node_repl_prop_get_replicator(PslNode_ptr e);
PslNode_ptr psl_node_repl_prop_get_property(PslNode_ptr e);
bool psl_node_is_replicator(PslNode_ptr e);
PslNode_ptr psl_node_get_replicator_id(PslNode_ptr r);
PslNode_ptr psl_node_get_replicator_range(PslNode_ptr r);
PslNode_ptr psl_node_get_replicator_value_set(PslNode_ptr r);
PslOp psl_node_get_replicator_join_op(PslNode_ptr r);
// The values the replicator ranges over, as a fresh unshared CONS list of
// constants in stored order; unsupported value sets are reported as errors.
PslNode_ptr psl_node_get_replicator_normalized_value_set(TarvoEnv_ptr env, PslNode_ptr r);
bool psl_node_is_num_equal(PslNode_ptr a, PslNode_ptr b);
bool psl_node_is_id_equal(PslNode_ptr a, PslNode_ptr b);
PslNode_ptr psl_node_context_to_main_context(NodeMgr_ptr mgr, PslNode_ptr id);
bool psl_node_is_equal(PslNode_ptr a, PslNode_ptr b);
PslNode_ptr psl_node_prune(NodeMgr_ptr mgr, PslNode_ptr tree, PslNode_ptr part);

/* -------------------------------------------------------- classification */

bool PslNode_is_propositional(PslNode_ptr e);
bool psl_node_is_propositional(PslNode_ptr e, bool next_allowed);
bool PslNode_is_trans_propositional(PslNode_ptr e);
bool PslNode_propositional_contains_next(PslNode_ptr e);
bool PslNode_is_obe(PslNode_ptr e);
bool PslNode_is_ltl(PslNode_ptr e);
// Prints the reason on the error stream when the answer is false (except
// for the branching-time operators, refused silently).
bool PslNode_is_handled_psl(TarvoEnv_ptr env, PslNode_ptr e);
bool psl_node_is_handled_sere(TarvoEnv_ptr env, PslNode_ptr r, bool top);
bool psl_node_is_handled_star(TarvoEnv_ptr env, PslNode_ptr r, bool top);
bool psl_node_is_unbound_star_free(TarvoEnv_ptr env, PslNode_ptr r);
bool psl_node_is_emptystar_free(PslNode_ptr r);
bool psl_node_is_star_free(PslNode_ptr r);

#endif
