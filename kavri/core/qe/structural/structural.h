// The structural quantifier-elimination engine: a formula that may hold
// several EXISTS nodes (side by side or below connectives) is put in
// negation normal form, simplified by one-point substitution and
// miniscoped, then every quantified sub-formula is solved as a small
// elimination problem by a core engine (hybrid, or SMT by existential
// elimination or all-SMT projection). Results are memoised per run.
//
// StructuralContext: the options, encoders and memo tables of one run.
// StructuralElimEnv: the assertions of one elimination problem, mirrored in
// the SMT encoder's backtrack points when `use_solver` is set.
#pragma once

// The environment's memo of negation normal forms, keyed by (formula,
// polarity).
#define STRUCTURAL_NNF_HASH "___structural_NNF_hash___"

#include <climits>
#include <vector>

#include "kavri/core/qe/qe.h"
#include "smt/api/parvend.h"

typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct ClusterList_TAG* ClusterList_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct StructuralContext_TAG* StructuralContext_ptr;
typedef struct StructuralElimEnv_TAG* StructuralElimEnv_ptr;
#include "tarvo/core/utils/assoc.h"

/* Context. `layer_names` passes to the context. */
StructuralContext_ptr StructuralContext_create(BddEnc_ptr enc, array_t* layer_names, const char* pivot_var,
                                               const char* pivot_values, bool untimed, QeStructuralOptions opts);
void StructuralContext_destroy(StructuralContext_ptr self);
TruxEnc_ptr StructuralContext_create_TruxEnc(StructuralContext_ptr self);
void StructuralContext_reset_TruxEnc(StructuralContext_ptr self, TruxEnc_ptr enc);
bool StructuralContext_is_var(StructuralContext_ptr self, node_ptr expr);
// The frozen set of context variables in `expr` (shared, do not release).
Set_t StructuralContext_occurring(StructuralContext_ptr self, node_ptr expr);
node_ptr StructuralContext_next_to_leaves(StructuralContext_ptr self, node_ptr expr, bool under_next);
BddEnc_ptr StructuralContext_get_bdd_encoder(StructuralContext_ptr self);
TruxEnc_ptr StructuralContext_get_trux_encoder(StructuralContext_ptr self);
SymbTable_ptr StructuralContext_get_symb_table(StructuralContext_ptr self);
bool StructuralContext_get_option_assume_time_01(StructuralContext_ptr self);
bool StructuralContext_get_option_hybrid(StructuralContext_ptr self);
bool StructuralContext_get_option_trux_exist_elim(StructuralContext_ptr self);
QeHybridOptions StructuralContext_get_hybrid_cfg(StructuralContext_ptr self);
QeTruxOptions StructuralContext_get_trux_cfg(StructuralContext_ptr self);
const QeStructuralOptions* StructuralContext_get_options(StructuralContext_ptr self);
hash_ptr StructuralContext_get_memoization_hash(StructuralContext_ptr self);
void StructuralContext_increment_memoization_hits(StructuralContext_ptr self);
int StructuralContext_get_memoization_hits(StructuralContext_ptr self);
node_ptr StructuralContext_get_pivot_var(StructuralContext_ptr self);
const char* StructuralContext_get_pivot_values(StructuralContext_ptr self);
Olist_ptr StructuralContext_get_split_vars(StructuralContext_ptr self);
Olist_ptr StructuralContext_get_split_vars_values(StructuralContext_ptr self);
hash_ptr StructuralContext_get_simplify_hash(StructuralContext_ptr self);
bool StructuralContext_get_option_preassert_conjuncts(StructuralContext_ptr self);
bool StructuralContext_get_option_incremental(StructuralContext_ptr self);
bool StructuralContext_get_option_inline(StructuralContext_ptr self);
bool StructuralContext_get_option_analyze_conjuncts(StructuralContext_ptr self);
bool StructuralContext_get_option_assert_conjuncts(StructuralContext_ptr self);
bool StructuralContext_get_option_variable_sampling(StructuralContext_ptr self);
bool StructuralContext_get_option_dnf(StructuralContext_ptr self);
bool StructuralContext_get_option_generate_bdds(StructuralContext_ptr self);
bool StructuralContext_get_option_dagostino(StructuralContext_ptr self);
int StructuralContext_get_inline_num(StructuralContext_ptr self);
// Every state, input and frozen variable of the context's layers, in layer
// order (a new list).
NodeList_ptr StructuralContext_get_all_vars(StructuralContext_ptr self);
// The BDDs of the top-level conjuncts of `expr`, one cluster each (a new
// list); the short information of such a list on the output stream (the
// list is destroyed).
ClusterList_ptr StructuralContext_create_clusters(StructuralContext_ptr self, node_ptr expr);
void StructuralContext_print_information(StructuralContext_ptr self, ClusterList_ptr clusters);

// What a run did, for tests and traces.
struct StructuralStats {
  int problems;          // problems handed to the core engine
  int assumed_problems;  // of which solved under assumptions
  int samples;           // sampled problems
  int dnf_terms;         // terms made by the DNF expansion
  int clusters;          // clusters solved one by one (high level)
  int pivot_values;      // pivot values a cluster was solved at (high level)
};
StructuralStats* StructuralContext_get_statistics(StructuralContext_ptr self);

/* Assumptions. A problem may be solved under formulas over its free
   variables that hold wherever its result is read: the negations of the
   results of earlier disjuncts (what they cover need not be found again)
   and the results of earlier conjuncts. A result R' found under an
   assumption C is only equivalent to the exact one where C holds, which is
   all its reader needs; such results are not memoised. An assumption
   applies to a problem only when neither the problem nor a quantifier
   entered since the assumption was made binds one of its variables (the
   same name would be another variable there).

     push_assumption ... enter_quantifier(Q) ... compute_abstraction(Q')
       ... leave_quantifier ... pop_assumptions

   The exact eliminations (Fourier-Motzkin, virtual substitution) take no
   assumptions: pushing one is then a no-op answering false. */
// Set while the samples of a problem are solved.
bool StructuralContext_is_sampling(StructuralContext_ptr self);
void StructuralContext_set_sampling(StructuralContext_ptr self, bool on);
bool StructuralContext_push_assumption(StructuralContext_ptr self, node_ptr formula);
void StructuralContext_pop_assumptions(StructuralContext_ptr self, int count);
int StructuralContext_assumption_count(StructuralContext_ptr self);
void StructuralContext_enter_quantifier(StructuralContext_ptr self, Set_t quantified);
void StructuralContext_leave_quantifier(StructuralContext_ptr self);
// The conjunction of the assumptions that apply to a problem quantifying
// `quantified` (TRUE when none does).
node_ptr StructuralContext_applicable_assumptions(StructuralContext_ptr self, Set_t quantified);

/* Elimination environment. */
StructuralElimEnv_ptr StructuralElimEnv_create(TruxEnc_ptr enc, bool use_solver);
void StructuralElimEnv_destroy(StructuralElimEnv_ptr self);
void StructuralElimEnv_assert(StructuralElimEnv_ptr self, node_ptr expr);
void StructuralElimEnv_push(StructuralElimEnv_ptr self);
void StructuralElimEnv_pop(StructuralElimEnv_ptr self);
void StructuralElimEnv_reset(StructuralElimEnv_ptr self);
bool StructuralElimEnv_use_parvend(StructuralElimEnv_ptr self);
TruxEnc_ptr StructuralElimEnv_get_trux_encoder(StructuralElimEnv_ptr self);
BddEnc_ptr StructuralElimEnv_get_bdd_enc(StructuralElimEnv_ptr self);
// The recorded assertions, oldest first.
const std::vector<node_ptr>& StructuralElimEnv_get_assertions(StructuralElimEnv_ptr self);
node_ptr StructuralElimEnv_get_asserted_conjunction(StructuralElimEnv_ptr self);
int StructuralElimEnv_get_assertion_count(StructuralElimEnv_ptr self);

/* Node tests (the type checker of `st` for the types). */
bool node_is_const(SymbTable_ptr st, node_ptr n);
bool node_is_boolean(SymbTable_ptr st, node_ptr expr);
bool node_is_real(SymbTable_ptr st, node_ptr expr);
// NUMBER_FRAC, NUMBER_REAL and NUMBER_EXP.
bool node_is_real_constant(node_ptr n);

/* Constants between expressions and solver terms; an unexpected node or
   term is reported through the error manager. A numeral comes back as
   NUMBER_FRAC "f'a/b" (under UMINUS when negative). */
trux_term real_constant_node_to_term(TarvoEnv_ptr env, trux_env solver, node_ptr number);
node_ptr real_constant_term_to_node(TarvoEnv_ptr env, trux_term numeral);
node_ptr boolean_constant_term_to_node(TarvoEnv_ptr env, trux_env solver, trux_term t);

/* Expressions with BDD leaves. */
node_ptr Structural_expr_dup(SymbTable_ptr st, node_ptr expr);
void Structural_expr_free(DDMgr_ptr dd, node_ptr expr);
bool node_is_terminal(node_ptr n);

/* Rewriting (shared nodes; BDD leaves and terminals stay). `reduce`
   rebuilds an expression through the simplifying constructors. The
   substitutions replace the keys of `subst` by their values (the table is
   also their memo); below a quantifier that binds a name of a pair nothing
   is replaced. `substitute_marked_recur` substitutes only below SUBST_MARK
   nodes, which it removes. */
node_ptr reduce(SymbTable_ptr st, node_ptr expr);
node_ptr substitute(SymbTable_ptr st, node_ptr expr, node_ptr from, node_ptr to);
node_ptr substitute_recur(SymbTable_ptr st, node_ptr expr, hash_ptr subst);
node_ptr substitute_marked_recur(SymbTable_ptr st, node_ptr expr, hash_ptr subst);

/* Normal forms and simplification. */
node_ptr structuralWff2Nnf(TarvoEnv_ptr env, node_ptr formula);
// `memo` keys CONS(formula, polarity); polarity 1 positive, 0 negated.
node_ptr structural_mk_nnf(hash_ptr memo, NodeMgr_ptr nodes, node_ptr formula, int polarity);
node_ptr structural_expand_case_aux(TarvoEnv_ptr env, node_ptr case_expr);
node_ptr Structural_Simplify(StructuralContext_ptr ctx, node_ptr formula);
node_ptr structuralLLSimplifyrecur(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula);
// The low-level pipeline before the recursion: NEXT to the leaves, reduce,
// negation normal form, the inliner (with the option), one-point
// simplification, miniscoping.
node_ptr Structural_prepare(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula);
// The expression inliner (bound `inline_num`) on conjunctions and on the
// bodies of quantifiers, keeping the learned equivalences the free
// variables need.
node_ptr structural_ll_inline_recur(StructuralContext_ptr ctx, node_ptr formula);
// Splits the conjunction `f` over the variables `vars`: the independent part
// first, then one cluster per group of conjuncts connected through `vars`.
void Structural_Add_indep_conjs(StructuralContext_ptr ctx, Set_t vars, Olist_ptr out, node_ptr f);
// The distinct conjuncts of `f` (through AND while positive, OR while
// negated, NOT flipping), a leaf under negation as its negation.
void accumulate_conjs(TarvoEnv_ptr env, node_ptr f, bool positive, std::vector<node_ptr>& out);
// The maximal sub-formulas of `f` whose operator is not `op`, each once.
void ExtractTopLevelOperators(node_ptr f, int op, std::vector<node_ptr>& out);
void ExtractTopLevelDisjuncts(node_ptr f, std::vector<node_ptr>& out);
// The conjuncts of `f` that are disjunctions, and the conjunction of the rest.
void ExtractConjDisj(TarvoEnv_ptr env, node_ptr f, node_ptr* rest, std::vector<node_ptr>& disjunctive);
// A conjunction one of whose conjuncts is a disjunction.
bool IsConjDisj(node_ptr f);
bool ExprIsQuantifierFree(TarvoEnv_ptr env, node_ptr f);
// The DNF expansion of EXISTS V. body over the quantified variables `q`:
// every choice of one disjunct per disjunctive conjunct, the terms free of
// `q` outside the quantifiers; null when nothing expands or the terms
// would be more than 256.
node_ptr _DNF(StructuralContext_ptr ctx, node_ptr exists, Set_t q);

/* One-point simplification. A candidate replaces `var` by `value` (the
   equation's kind IFF or EQUAL); `score` is the smallest integer until a
   candidate is accepted. */
struct StructuralCandidate {
  int score = INT_MIN;
  node_ptr var = nullptr;
  node_ptr value = nullptr;
  int kind = -1;
};
void find_best_varsubst(StructuralContext_ptr ctx, Set_t q, node_ptr f, bool positive, StructuralCandidate* best);
void consider_varsubst(StructuralContext_ptr ctx, Set_t q, StructuralCandidate* best, node_ptr var, node_ptr value,
                       int kind);
// The copy of `f` with SUBST_MARK around the parts that receive the pairs
// recorded in `table`, or null when none was found.
node_ptr find_substitutable_subexprs(StructuralContext_ptr ctx, Set_t q, node_ptr f, bool positive, hash_ptr table);
node_ptr consider_subexpr_substitution(StructuralContext_ptr ctx, Set_t q, hash_ptr table, node_ptr t, node_ptr v);
// Whether a quantified `var` may be defined away by var = value.
bool structural_var_takes_value(SymbTable_ptr st, node_ptr var, node_ptr value, int kind);

/* Elimination. */
node_ptr Structural_EliminateQuantifiers(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula);
node_ptr Structural_LowLevel_QuantElim(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula);
node_ptr compute_abstraction(StructuralContext_ptr ctx, StructuralElimEnv_ptr env, Set_t kept, Set_t quantified);
node_ptr reduced_ll_and(StructuralContext_ptr ctx, node_ptr a, node_ptr b);
node_ptr reduced_ll_or(StructuralContext_ptr ctx, node_ptr a, node_ptr b);
bdd_handle _expr_to_bdd(StructuralContext_ptr ctx, node_ptr result);
node_ptr _expr_remove_bdd_leaves(StructuralContext_ptr ctx, node_ptr result);
bool _no_bdd_nodes(node_ptr expr);
// The cluster matrix of a list whose first element is the independent part
// (verbose level 2 traces): one line per cluster, a column per variable.
void _do_print_debugging_elim1(StructuralContext_ptr ctx, Set_t quantified, Olist_ptr clusters);
