// SMT-based bounded model checking. Every bounded problem is a timed model
// expression (ATTIME marks the step of a sub-expression, NEXT the step
// after) that the SMT encoder turns into solver terms; the engines keep one
// solver context per check and solve each bound inside a backtrack point,
// so the path grows by one transition per bound without rebuilding.
#pragma once

#include <cstddef>

#include "smt/api/parvend.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// Key of the loop conditions of the last all-loopbacks LTL tableau: a
// std::vector<node_ptr> whose entry i is "state k equals state i".
#define ENV_TRUX_BMC_LTL_TABLEAU_LOOPS "env_trux_bmc_ltl_tableau_loops"

/* Package state: keys of the shared tables made by trux_bmc_init. */
#define ENV_TRUX_BMC_INIT "env_trux_bmc_init"
#define ENV_TRUX_BMC_TABLEAU_MEMO "env_trux_bmc_tableau_memoization"
#define ENV_TRUX_BMC_PLTL_TABLEAU_MEMO "env_trux_bmc_pltl_tableau_memoization"
#define ENV_TRUX_BMC_SERESAT_RANGE_MEMO "env_trux_bmc_seresat_range_memoization"
// Once per environment; later calls keep the first tables.
void trux_bmc_init(TarvoEnv_ptr env);
void trux_bmc_quit(TarvoEnv_ptr env);
void Bmc_Addon_init(TarvoEnv_ptr env);
void Bmc_Addon_quit(TarvoEnv_ptr env);

/* Dumps of generated problems. */
enum { TRUX_BMC_DUMP_NONE = 0, TRUX_BMC_DUMP_SMTLIB1 = 1, TRUX_BMC_DUMP_SMTLIB2 = 2 };
// Null gives no format; "smtlib1" and "smtlib2" in any case; any other
// text is an internal error.
int trux_bmc_string_to_dump_format(TarvoEnv_ptr env, const char* text);
const char* trux_bmc_dump_format_to_string(TarvoEnv_ptr env, int format);
// The template with @@ (a literal @), @F (input file), @f (its base name),
// @k (bound), @l (loopback) and @n (property index, "undef" for -1)
// expanded, then the suffix and "." extension when given.
void trux_bmc_dump_expand_filename(TarvoEnv_ptr env, int k, int l, int prop_index, const char* fname_template,
                                   const char* suffix, const char* extension, char* dest, size_t capacity);
// 0, or the error number of a failed write (after a warning on the output
// stream); nothing is written when the solver gives no text.
int trux_bmc_dump_to_file(TruxEnc_ptr enc, node_ptr expr, const char* path, int format);

/* Encoders: frozen-variable optimisation on; every layer committed to the
   boolean encoding, other than the boolean layers, committed to it. */
TruxEnc_ptr trux_bmc_new_encoder(BddEnc_ptr bdd_enc);
TruxEnc_ptr trux_bmc_new_encoder_ext(BddEnc_ptr bdd_enc, bool itp, const char* const* options);

/* Machine formulas as timed expressions. */
node_ptr TruxBmc_Model_GetInit0(TruxEnc_ptr enc, SexpFsm_ptr fsm);
node_ptr TruxBmc_Model_GetInitI(TruxEnc_ptr enc, SexpFsm_ptr fsm, int i);
node_ptr TruxBmc_Model_GetInvarAtTime(TruxEnc_ptr enc, SexpFsm_ptr fsm, int i);
node_ptr TruxBmc_Model_GetTransAtTime(TruxEnc_ptr enc, SexpFsm_ptr fsm, int i);
node_ptr TruxBmc_Model_GetUnrolling(TruxEnc_ptr enc, SexpFsm_ptr fsm, int j, int k);
node_ptr TruxBmc_Model_GetPathNoInit(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k);
node_ptr TruxBmc_Model_GetPathWithInit(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k);
node_ptr TruxBmc_Model_GetFairness(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k, int l);
NodeList_ptr Trux_Bmc_Model_GetStateVars(TruxEnc_ptr enc, SexpFsm_ptr fsm);
node_ptr trux_bmc_model_generate_bitmasks_invar(TruxEnc_ptr enc, SexpFsm_ptr fsm);
node_ptr trux_bmc_model_generate_bitmasks_trans(TruxEnc_ptr enc, SexpFsm_ptr fsm);

node_ptr TruxBmc_untimed_expr_to_time(ExprMgr_ptr mgr, node_ptr e, int t);
node_ptr TruxBmc_shift_curr_to_next(ExprMgr_ptr mgr, node_ptr e);
node_ptr TruxBmc_untimed_to_timed_and_interval(ExprMgr_ptr mgr, node_ptr e, int from, int to);
node_ptr TruxBmc_untimed_to_timed_or_interval(ExprMgr_ptr mgr, node_ptr e, int from, int to);

/* LTL: negation normal form, the pure-future test and the tableau. */
typedef struct st_table* hash_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct Prop_Rewriter_TAG* Prop_Rewriter_ptr;
// The formula with its predicates normalised (defines expanded), in
// negation normal form.
node_ptr trux_bmc_make_nnf(SymbTable_ptr st, node_ptr formula);
// True when the formula has no past operator; the step keeps, per node, 2
// for pure future and 1 otherwise in the memo table.
bool Trux_Bmc_Utils_is_pure_future(node_ptr formula);
bool trux_bmc_isPureFuture_aux(node_ptr formula, hash_ptr memo);
// The rewritten property of the rewriter.
Prop_ptr trux_bmc_rewrite_ltl_prop(TarvoEnv_ptr env, Prop_Rewriter_ptr rewriter, int flag);
// Whether the expression depends on an input variable.
bool trux_bmc_expr_has_input_vars(TruxEnc_ptr enc, node_ptr expr);
// Keys of the tableau memo tables: the node CONS(formula, CONS(time,
// CONS(k, l))), the same for equal arguments.
node_ptr trux_bmc_tableau_memoization_get_key(NodeMgr_ptr nodes, node_ptr formula, int time, int k, int l);
void trux_bmc_tableau_memoization_insert(hash_ptr table, node_ptr key, node_ptr formula);
node_ptr trux_bmc_tableau_memoization_lookup(hash_ptr table, node_ptr key);
// The memo table under the key (made by trux_bmc_init), or, where the
// package was not started, one the environment frees with itself.
hash_ptr trux_bmc_tableau_memo_table(TarvoEnv_ptr env, const char* key);
// The tableau of an NNF formula for bound k and loop l (absolute step,
// no-loopback or all-loopbacks code) over the machine's state variables,
// fairness included. The encoder keeps the loops vector of the last
// tableau: slot i holds the formula true when the path closes its loop at
// step i (or null).
node_ptr TruxBmc_Tableau_GetLtlTableau(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr formula, int k, int l);
node_ptr TruxBmc_Tableau_GetNoLoop(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k);
node_ptr TruxBmc_Tableau_GetSingleLoop(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k, int l);
node_ptr TruxBmc_Tableau_GetAllLoops(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k, int first);
// Formulas of temporal depth one without propositional justice.
node_ptr TruxBmc_Tableau_GetAllLoopsDepth1(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k);
// "State k equals some earlier state", slot i of the loops vector being
// "state k equals state i".
node_ptr TruxBmc_Tableau_GetAllLoopsDisjunction(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k);
// The condition "state k equals state l" over the machine's state
// variables that are not frozen.
node_ptr TruxBmc_Tableau_GetLoopCondition(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k, int l);
inline node_ptr Trux_Bmc_Tableau_GetLoopCondition(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k, int l)
{
  return TruxBmc_Tableau_GetLoopCondition(enc, fsm, k, l);
}
// The future tableau of the formula at step t (memoised in the package).
node_ptr TruxBmcInt_Tableau_GetAtTime(TruxEnc_ptr enc, node_ptr formula, int t, int k, int l);
// The past-time tableau of an NNF formula (past operators allowed) at time
// 0 for bound k and loop l (a step, or the no-loopback code), and its
// conjunction over every time of the path with loop 0. The tableau above
// uses it for formulas with past operators and, with the option
// bmc_force_pltl_tableau, for all.
node_ptr TruxBmc_TableauPLTL_GetTableau(TruxEnc_ptr enc, node_ptr formula, int k, int l);
node_ptr TruxBmc_TableauPLTL_GetAllTimeTableau(TruxEnc_ptr enc, node_ptr formula, int k);

/* SERE problems: paths of exactly k states from an initial state matched
   by a SERE (PSL node) and ending in the final condition. */
// The lengths the SERE can match, TWODOTS(min, max) with max -1 for
// unbounded; null (with a message) for a form it cannot measure.
node_ptr trux_bmc_gen_seresat_range_compute(TarvoEnv_ptr env, node_ptr sere);
// Holds when the SERE matches the steps start .. end-1 of a bound-k path;
// null for a form the encoding does not handle.
node_ptr Trux_Bmc_Gen_SereSat(TarvoEnv_ptr env, node_ptr sere, int k, int start, int end);
node_ptr Trux_Bmc_Gen_SereProblem(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr sere, node_ptr final_condition, int k);
// Witnesses of lengths 0 .. k: True with a trace at the first; 1 when the
// SERE cannot be encoded.
int TruxBmc_GenSolveSere(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, bool must_solve, int lemma_span = 0,
                         const char* dump_template = nullptr, int dump_format = 0);

/* Models to traces: states 0 .. k; inputs of time t go to step t + 1. */
Trace_ptr Trux_create_trace_from_trux_model(TruxEnc_ptr enc, NodeList_ptr symbols, int type, const char* desc, int k);
Trace_ptr Trux_fill_trace_from_trux_model(TruxEnc_ptr enc, int k, Trace_ptr trace);
// The same; with `block`, every value stored is then excluded by its own
// assertion (not (variable at its step = value)), so that the next solve
// changes every reported variable at every step.
Trace_ptr Trux_fill_trace_from_trux_model_extended(TruxEnc_ptr enc, int k, Trace_ptr trace, bool block);
// Stores in the trace, as rigid values, the function applications the
// solver's model assigns.
void Trux_fill_trace_rigid_functions(TruxEnc_ptr enc, Trace_ptr trace);
node_ptr Trux_get_timed_var_value(TruxEnc_ptr enc, node_ptr var, int t);
// A model value (null: none) as an expression for the variable's type. An
// array value is a chain of writes over a constant array typed
// typeof(variable), or by the variable's type itself with the option
// "trux_constant_array_expand_type"; null without a value.
node_ptr trux_model_extract_var_assign(TruxEnc_ptr enc, node_ptr var, trux_term value);
// Whether the machine has TRANS or INVAR constraints (on states or
// inputs), which may leave states without successor; assignments alone
// never do.
bool TruxBmc_model_may_deadlock(TarvoEnv_ptr env, SexpFsm_ptr fsm);
// The state of the current model at time t, as an untimed conjunction of
// (variable = value) over the state and frozen variables the model fixes.
node_ptr TruxBmc_model_state(TruxEnc_ptr enc, SexpFsm_ptr fsm, int t);
// Whether a state (an untimed expression over state variables, as
// TruxBmc_model_state gives) can be continued forever: 1 when a lasso
// continuation of at most `horizon` steps exists, 0 when for some length up
// to `horizon` no path at all leaves it, -1 when neither is found within
// the horizon (or the solver answers neither sat nor unsat). Withdraws
// every assertion of the encoder, before and after the search.
int TruxBmc_check_continuation(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr state, int horizon);
// Trace of the current model registered in the environment's trace
// manager, its loop marked from the loop conditions; its index or -1.
int Trux_Bmc_Utils_extract_register_trace(SexpFsm_ptr fsm, TruxEnc_ptr enc, int type, const char* desc, int k);

/* Problem generators: each bounded question as a timed expression over the
   untimed property P (nothing asserted). */
// (Init0 and INVAR at 0) -> P[0]; (path of one step and P[0]) -> P[1];
// not (base and step): satisfiable exactly when one-step induction fails.
node_ptr TruxBmc_Gen_InvarBaseStep(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P);
node_ptr TruxBmc_Gen_InvarInductStep(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P);
node_ptr TruxBmc_Gen_InvarProblem(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P);
// With Q = a path of k steps, P at 0 .. k-1 and not P at k, and U = states
// 0 .. k-1 pairwise different: base = Init0 and Q, step = Q and U, extra
// (when asked) = an initialised path of k steps whose later states are not
// initial, and U.
void TruxBmc_Gen_InvarProblem_EenSorensson(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr P, int k, node_ptr* base,
                                           node_ptr* step, node_ptr* extra);
// Every variable of the list equal at steps a and b (IFF for bits and
// booleans).
node_ptr TruxBmc_GetLoopCondition(SymbTable_ptr st, NodeList_ptr vars, int a, int b);
// An initialised path of k steps with P at 0 .. j-1 and a violation at
// one of the steps j .. k.
node_ptr Trux_Bmc_Gen_InvarProblem_Falsification(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int j, int k);
// Fragments asserted one bound at a time. For k = 0: Init0 (the zig-zag
// common fragment: INVAR at 0). For k > 0: the transition k-1 -> k with
// INVAR and legal-value masks at both ends, and (all but the plain
// unrolling fragment) P at k-1. The zig-zag base adds INIT at 0, its
// uniqueness that state k differs from every earlier state; the dual step
// fragment carries that uniqueness itself.
node_ptr Trux_Bmc_Gen_InvarProblem_Falsification_incremental(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k);
node_ptr Trux_Bmc_Gen_unrolling_fragment(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k);
node_ptr Trux_Bmc_Gen_InvarProblem_Dual_base(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k);
node_ptr Trux_Bmc_Gen_InvarProblem_Zigzag_base_init(TruxEnc_ptr enc, SexpFsm_ptr fsm);
node_ptr Trux_Bmc_Gen_InvarProblem_Zigzag_common(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k);
node_ptr Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k);
node_ptr Trux_Bmc_Gen_InvarProblem_Dual_step(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k);
// The LTL tableau of an NNF formula for bound k and loop l, with the
// initialised path of k steps (LtlProblem) or alone (nopath).
node_ptr Trux_Bmc_Gen_LtlProblem(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr formula, int k, int l);
node_ptr Trux_Bmc_Gen_LtlProblem_unrolling_step(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr ignored, int k);
node_ptr Trux_Bmc_Gen_LtlProblem_nopath(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr formula, int k, int l);

/* Verdicts and lemma reports. */
// Asserts the formula and solves. Satisfiable: prints sat_head, the
// invariant text of sat_prop (when given), sat_tail and a newline, and
// returns true. Unsatisfiable: prints whichever of unsat_head, the
// invariant text of unsat_prop and unsat_tail are given and then a
// newline (nothing at all when none is given), and returns false.
bool trux_bmc_invoke_sat_solver_for_problem(TruxEnc_ptr enc, node_ptr formula, const char* sat_head, Prop_ptr sat_prop,
                                            const char* sat_tail, const char* unsat_head, Prop_ptr unsat_prop,
                                            const char* unsat_tail);
// Prints the theory lemmas (a list of timed expressions) grouped by their
// time span, ascending; groups above max_span are only counted.
void trux_bmc_print_theory_lemmas(SymbTable_ptr st, node_ptr lemmas, int max_span);

/* Engines. Each works on the property's ground machine and sets its status
   (True, False, or Unchecked when the bound was reached) and trace. With
   must_solve false they only build (and dump) their problems; a dump
   template (null: none) names one file per problem in the dump format
   (TRUX_BMC_DUMP_*). With lemma_span > 0 the theory lemmas of every solve
   are printed, those of larger spans only counted. */
int TruxBmc_GenSolveLtl(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int loopback, bool must_inc_length,
                        bool must_solve, int lemma_span = 0, const char* dump_template = nullptr, int dump_format = 0);
int TruxBmc_SolveInvar_falsification_incremental(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int step);
int TruxBmc_SolveInvar_ZigZag(TarvoEnv_ptr env, Prop_ptr prop, TruxEnc_ptr enc, int k);
// One step of incremental falsification at bound j (the caller drives j
// from 0 upwards on the same encoder): a new unregistered counterexample
// trace of j steps over the state, frozen and input variables of the
// encoder's layers, or null; no status gate, no verdict printed.
Trace_ptr TruxBmc_SolveInvar_falsification_incremental_step(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int j);
// Two encoders: the base one sees initialised paths, the step one paths of
// pairwise different states; True when a step check fails to find a path.
int TruxBmc_SolveInvar_Dual(TarvoEnv_ptr env, TruxEnc_ptr base_enc, TruxEnc_ptr step_enc, Prop_ptr prop, int k);
// One-step induction: True when base and step hold, else Unchecked.
int TruxBmc_GenSolveInvar(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, bool must_solve,
                          const char* dump_template = nullptr, int dump_format = 0);
// Een-Sorensson k-induction over simple paths,
// with the optional check that no later state of the path is initial.
int TruxBmc_GenSolveInvar_EenSorensson(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, bool must_solve,
                                       bool extra_step, const char* dump_template = nullptr, int dump_format = 0);
// Falsification by one formula per window of `step` bounds, from a reset
// encoder; the counterexample ends at its first violation.
int TruxBmc_GenSolveInvar_falsification(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int step,
                                        bool must_solve, const char* dump_template = nullptr, int dump_format = 0);
// Fair paths of the environment's scalar machine, lengths 0 .. k.
// The fair paths of length k: the path from an initial state to step k
// that loops back to some step l < k with every justice constraint true
// inside the loop (FALSE for k <= 0).
void TruxBmc_Gen_FP(SexpFsm_ptr fsm, TruxEnc_ptr enc, int k, node_ptr* out);
int TruxBmc_GenSolveFP(TarvoEnv_ptr env, TruxEnc_ptr enc, int k, bool must_solve, const char* dump_template = nullptr,
                       int dump_format = 0);
// The fair paths of length i alone; the encoder's assertions are reset
// after the solve.
int TruxBmc_GenSolveFPOnePb(TarvoEnv_ptr env, TruxEnc_ptr enc, int i, bool must_solve,
                            const char* dump_template = nullptr, int dump_format = 0);
/* Interpolation. The sequence algorithm accumulates the interpolants of
   the unrolled path per step and stops when a later element lies in the
   union of the earlier ones. The reachability algorithm widens the reached
   states by the interpolant of one transition against a path of k further
   steps to a violation; the proof variant stores an inductive
   over-approximation of the image of the reached states (untimed) in
   *invariant_out, and needs an encoder made with interpolation on. Both
   return 1 when the model has uninterpreted functions or arrays. */
int TruxBmc_SolveInvar_interpolation_sequence(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k);
int TruxBmc_SolveInvar_interpolants_proof(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, node_ptr* invariant_out,
                                          bool check_base);
int TruxBmc_SolveInvar_interpolants(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k);
// One run at bound k: 2 proved (*invariant_out set when given), 1
// counterexample (*trace_out a new unregistered trace of k + 1 steps, or
// of k steps from the base check), 0 inconclusive.
int trux_bmc_solve_interpolants_finite_run(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k, Trace_ptr* trace_out,
                                           node_ptr* invariant_out, bool check_base);

/* Entries: make an encoder, run the engine under a recovery point, destroy
   the encoder. 0 when the check ran, 1 when refused or ended by an error.
   The list forms stop at the first nonzero result. */
int Parvend_bmc_check_ltl(TarvoEnv_ptr env, Prop_ptr prop, int k, int loopback, int lemma_span = 0,
                          bool no_solve = false, int dump_format = 0, const char* dump_template = nullptr);
int Parvend_bmc_check_ltl_props(TarvoEnv_ptr env, NodeList_ptr props, int k, int loopback, int lemma_span = 0,
                                bool no_solve = false, int dump_format = 0, const char* dump_template = nullptr);
int Parvend_bmc_check_sere(TarvoEnv_ptr env, Prop_ptr prop, int k, int lemma_span = 0, bool no_solve = false,
                           int dump_format = 0, const char* dump_template = nullptr);
int Parvend_bmc_check_sere_props(TarvoEnv_ptr env, NodeList_ptr props, int k, int lemma_span = 0,
                                 bool no_solve = false, int dump_format = 0, const char* dump_template = nullptr);
// Algorithms: 1 classic induction, 2 Een-Sorensson (with extra_step the
// check that no later state is initial), 3 falsification (incremental or
// one formula per window), 4 dual, 5 zig-zag, 6 interpolation sequence,
// 7 interpolants of reached states; any other code ends the program
// (status 4). no_solve: only build (and dump) the problems of algorithms
// 1 to 3.
int Parvend_bmc_check_invar(TarvoEnv_ptr env, Prop_ptr prop, int k, int step, unsigned algorithm, bool incremental,
                            bool no_solve, bool extra_step, int dump_format, const char* dump_template);
int Parvend_bmc_check_invar_props(TarvoEnv_ptr env, NodeList_ptr props, int k, int step, unsigned algorithm,
                                  bool incremental, bool no_solve, bool extra_step, int dump_format,
                                  const char* dump_template);
