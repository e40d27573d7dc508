// Counterexample-guided abstraction refinement of one property: the
// property is abstracted over the predicates and mirrors of the
// abstraction manager, checked with the BDD engines on the abstract model,
// and each abstract counterexample is either confirmed on the concrete
// model by the SMT refiner or turned into new predicates and mirrors,
// after which the abstraction is made again.
#pragma once

#include "kavri/core/abstraction/abstraction.h"
#include "tarvo/core/utils/assoc.h"

typedef struct AbstractionMgr_TAG* AbstractionMgr_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct MasterCompilePredicateNormaliser_TAG* MasterCompilePredicateNormaliser_ptr;
typedef struct ExprMgr_TAG* ExprMgr_ptr;

#define CEGAR_REFINEMENT_OPT "cegar.refinement"

enum CegarRefinement : int32_t { CEGAR_REFINEMENT_ITP = 0, CEGAR_REFINEMENT_WP = 1, CEGAR_REFINEMENT_UC = 2 };

struct CegarOpts {
  AbstractionOpts abstraction;
  int32_t refinement;  // CegarRefinement
};

// What abstraction and refinement work in.
struct CegarLoopCtx {
  AbstractionMgr_ptr mgr;
  TarvoEnv_ptr concrete_env;
  TarvoEnv_ptr abstract_env;
  Prop_ptr concrete_prop;
  Prop_ptr abstract_prop;
  MasterCompilePredicateNormaliser_ptr normaliser;
};

void Cegar_init(TarvoEnv_ptr env);
void Cegar_quit(TarvoEnv_ptr env);
CegarOpts Cegar_get_default(TarvoEnv_ptr env);
CegarOpts Cegar_get_opts(OptsHandler_ptr opts);
// 0 when the loop ran (verdict in the concrete property's status and, for
// False with counterexamples on, its trace), 1 when the model does not
// suit interpolation.
int Cegar_loop(AbstractionMgr_ptr mgr, int prop_index, int max_iterations, CegarOpts opts);

/* Expression walks shared by the loop and its refiner. */
int arity(node_ptr n);
node_ptr argument(node_ptr n, int i);
// A node of the expression manager's environment (arguments by arity).
node_ptr make_term(ExprMgr_ptr mgr, int type, node_ptr a0, node_ptr a1 = nullptr, node_ptr a2 = nullptr);
// Appends the atomic predicates of `expr` (post-order, repetitions kept).
void cegar_extract_predicates(SymbTable_ptr st, node_ptr expr, NodeList_ptr out);
// Whether `e` is a deterministic function of the current state.
bool cegar_is_state_predicate(SymbTable_ptr st, node_ptr e);
// Whether `e` is a deterministic function of one transition: the current
// state, the inputs that drive the step and the next state.
bool cegar_is_transition_predicate(SymbTable_ptr st, node_ptr e);
// `e` with every membership `x in S` of a plain value x in a set S of
// values and constant ranges (unions of them, or sets chosen by case
// conditions) under its Boolean and temporal connectives written as the
// disjunction of the equalities x = v, and every inclusion `T in S` of
// such a set T as the conjunction of the memberships of its values (the
// atoms of a set have no value in a state or on a transition; equalities
// do).
node_ptr cegar_expand_set_membership(TarvoEnv_ptr env, node_ptr e);
// Whether `e` has a range of values (a set no predicate walk takes).
bool cegar_mentions_ranges(node_ptr e);
// The abstract expression of a flattened, normalised concrete one;
// registers new predicates and mirrors. A predicate that reads inputs or
// next values (a transition predicate) gets an abstract input variable,
// which the back ends tie to the predicate on every abstract step.
node_ptr abstract_property(CegarLoopCtx* ctx, node_ptr expr);
// The concrete expression of an abstract one (memoised in `memo`).
node_ptr cegar_concretization(AbstractionMgr_ptr mgr, hash_ptr memo, node_ptr expr);
void debug_print_bdd_support(TarvoEnv_ptr env, bdd_handle bdd);
