// Formula rewriters: properties whose temporal operators apply to input
// variables or to next(...) are rewritten with fresh boolean monitor state
// variables ("__WFF_MONITOR_<n>") tied to the replaced sub-expressions by
// INIT and TRANS constraints; LTL properties of an invariant shape can be
// turned into invariants. The master walker dispatches by node type to the
// rewriters made by the environment's factory list.
#pragma once

#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct WffRewriterBase_TAG* WffRewriterBase_ptr;
typedef struct WffRewriterCore_TAG* WffRewriterCore_ptr;
typedef struct MasterWffRewriter_TAG* MasterWffRewriter_ptr;

// Monitor methods: 0, the monitor equals its expression on the same
// transition; 1, the monitor takes the expression's value in the next state.
enum { WFF_REWRITE_METHOD_STANDARD = 0, WFF_REWRITE_METHOD_DEADLOCK_FREE = 1 };
// Rewrite kinds: 0 only when inputs or next occur; 1 always (and invariant
// shapes become invariants).
enum { WFF_REWRITER_REWRITE_INPUT_NEXT = 0, WFF_REWRITER_LTL_2_INVAR = 1 };
// Codes of a rewritten expression.
enum {
  WFF_REWRITER_CODE_PLAIN = 1,
  WFF_REWRITER_CODE_INPUT = 2,
  WFF_REWRITER_CODE_NEXT = 4,
  WFF_REWRITER_CODE_INPUT_NEXT = 6,
  WFF_REWRITER_CODE_TEMPORAL = 8,
};

typedef int (*WffRewriterRewriteFormula)(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                         FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                         NodeList_ptr new_vars);
typedef bool (*WffRewriterIsRewritingNeeded)(WffRewriterBase_ptr self, SymbTable_ptr st, int kind,
                                              node_ptr expr, node_ptr context);

struct WffRewriterBase_TAG : NodeWalker_TAG {
  WffRewriterRewriteFormula rewrite_formula;
  WffRewriterIsRewritingNeeded is_rewriting_needed;
};
struct WffRewriterCore_TAG : WffRewriterBase_TAG {};
struct MasterWffRewriter_TAG : MasterNodeWalker_TAG {};

int WffRewriterBase_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                    FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                    NodeList_ptr new_vars);
bool WffRewriterBase_is_rewriting_needed(WffRewriterBase_ptr self, SymbTable_ptr st, int kind,
                                         node_ptr expr, node_ptr context);
void WffRewriterBase_destroy(WffRewriterBase_ptr self);
void wff_rewriter_base_init(WffRewriterBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                            size_t num, bool can_handle_null);
void wff_rewriter_base_deinit(WffRewriterBase_ptr self);
// Copies the walker part and both operations of `self` into `copy`.
void wff_rewriter_base_copy_aux(const WffRewriterBase_ptr self, WffRewriterBase_ptr copy);
// Rewrites a sub-expression: through `self` when it handles the node type,
// through its master otherwise. Returns the rewrite code.
int wff_rewriter_base_throw_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                            FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                            NodeList_ptr new_vars);

// A new core rewriter; the constructor the formula package registers.
WffRewriterBase_ptr WffRewriterCore_create(TarvoEnv_ptr env);
void WffRewriterCore_destroy(WffRewriterCore_ptr self);
// For rewriters built on the core one: its initialiser (the walker's name,
// first node type, number of node types and whether it handles empty nodes)
// and its two operations.
void wff_rewriter_core_init(WffRewriterCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num,
                            bool can_handle_null);
void wff_rewriter_core_deinit(WffRewriterCore_ptr self);
int wff_rewriter_core_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                      FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                      NodeList_ptr new_vars);
bool wff_rewriter_core_is_rewriting_needed(WffRewriterBase_ptr self, SymbTable_ptr st, int kind, node_ptr expr,
                                           node_ptr context);

MasterWffRewriter_ptr MasterWffRewriter_create(TarvoEnv_ptr env);
void MasterWffRewriter_destroy(MasterWffRewriter_ptr self);
bool MasterWffRewriter_is_rewriting_needed(MasterWffRewriter_ptr self, SymbTable_ptr st, int kind,
                                           node_ptr expr, node_ptr context);
// A new Pair (rewritten expression, specification type as an integer), owned
// by the caller; NULL for a NULL expression.
// An LTL formula (flattened, defines expanded) with next(p) written X p for
// every predicate p over input variables whose variables are all read
// under next(): the next value of an input is the input of the following
// step, which one-step encodings reach only through X.
node_ptr Wff_next_of_inputs_as_x(SymbTable_ptr st, node_ptr f);

Pair_ptr MasterWffRewriter_rewrite_formula(MasterWffRewriter_ptr self, int method, int kind,
                                           SymbLayer_ptr layer, FlatHierarchy_ptr outfh,
                                           node_ptr expr, int spec_type, bool init_value,
                                           bool negate);

// Used by the walkers: the rewrite and need test of any node through the
// master (reports when no registered rewriter handles the node type), and
// the monitor for an expression.
int master_wff_rewriter_rewrite_formula(MasterWffRewriter_ptr self, int method, SymbLayer_ptr layer,
                                        FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                        NodeList_ptr new_vars);
bool master_wff_rewriter_is_rewriting_needed(MasterWffRewriter_ptr self, SymbTable_ptr st, int kind,
                                             node_ptr expr, node_ptr context);
node_ptr wff_rewriter_make_monitor(TarvoEnv_ptr env, int method, FlatHierarchy_ptr outfh,
                                   node_ptr expr, int spec_type, NodeList_ptr new_vars);
// The monitor variable that stands for `expr`, made in the master's
// environment (see wff_rewriter_make_monitor).
node_ptr master_wff_rewriter_create_substitution(MasterWffRewriter_ptr self, int method,
                                                 FlatHierarchy_ptr outfh, node_ptr expr, int spec_type,
                                                 NodeList_ptr new_vars);
