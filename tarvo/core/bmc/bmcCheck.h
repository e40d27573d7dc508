// Bounded model checking of a boolean-expression machine, below the
// property layer: LTL by tableaux over increasing bounds (a fresh solver per
// bound, or one incremental solver whose transition relation grows with the
// bound), and invariants by zig-zag simple-path induction on one incremental
// solver or by the Een-Sorensson algorithm with a fresh solver per query.
// The property front ends print verdicts and keep traces; these return the
// verdict, the bound and the model of a counterexample.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct Trace_TAG* Trace_ptr;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct lsLinkedList_TAG* lsList;

enum BmcVerdict { BMC_VERDICT_UNKNOWN = 0, BMC_VERDICT_TRUE = 1, BMC_VERDICT_FALSE = 2 };

struct BmcCheckResult {
  BmcVerdict verdict = BMC_VERDICT_UNKNOWN;
  int bound = -1;         // bound of the counterexample or of the proof
  int loop = -1;          // loop state of a lasso counterexample, -1 for none
  Slist_ptr model = nullptr;  // CNF literals of the counterexample, owned
  NodeList_ptr trace_symbols = nullptr;  // when set, a counterexample trace is built
  Trace_ptr trace = nullptr;  // "BMC Counterexample" over those symbols, owned by the caller
  // When set (an lsList of untimed state variables, the caller's), the
  // loop-free path constraints compare states on these variables only;
  // otherwise on every current-state variable of the encoding.
  lsList uniqueness_vars = nullptr;
  long cnf_clauses = 0;   // clauses given to the solvers over the run
  long cnf_vars = 0;      // highest CNF variable seen
  // When set, called as the search goes each time a bound (or a chunk of
  // bounds first..last) ends without a verdict, so that its line is out
  // before the next bound starts: a long run shows its progress, and one
  // stopped by an interrupt or a solver failure keeps the lines of the
  // bounds it finished. The Een-Sorensson check calls it once for each
  // satisfiable step problem and extra problem.
  void (*on_bound)(void* data, int first, int last) = nullptr;
  // The incremental SBMC check with its completeness check calls this (with
  // the same data) as soon as the check of a bound fails to prove the
  // property, before that bound is solved for a counterexample.
  void (*on_unproved)(void* data, int bound) = nullptr;
  // When set, the non-incremental SBMC check takes the formula of each bound
  // it generates from this call (with the same data) instead of the one
  // given, so that the formula is built anew, with its messages, bound by
  // bound.
  node_ptr (*formula_at_bound)(void* data) = nullptr;
  void* on_bound_data = nullptr;
};

// Reports a SAT answer other than satisfiable or unsatisfiable through the
// error manager as an internal error: the solver's internal failure, its
// running out of resources, or else the `unexpected` text.
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
void Bmc_Check_sat_answer(TarvoEnv_ptr env, int result, const char* unexpected);

// Frees the model of a result.
void Bmc_CheckResult_clear(BmcCheckResult* res);

// `neg_ltl_nnf` is the negated property in negation normal form. Bounds run
// from 0 (increase set) or from max_k to max_k; `rel_loop` is a loopback
// code (relative values count back from the bound). 0 when the run took
// place, 1 when no solver of that name exists.
// With a dump kind (bmcDump.h), the non-incremental check writes the
// problem of each bound, before solving it, to the file named by the
// template (macros expanded for `prop`); a null `solver_name` makes the
// non-incremental check write the problems without solving them.
// An incremental solver the caller made already (`inc_solver`) is taken
// over by the incremental check and destroyed at its end; without one the
// check makes it from `solver_name`.
typedef struct Prop_TAG* Prop_ptr;
typedef struct SatIncSolver_TAG* SatIncSolver_ptr;
int Bmc_Check_Ltl(const BeFsm_ptr be_fsm, const node_ptr neg_ltl_nnf, int max_k, int rel_loop, bool increase,
                  bool incremental, const char* solver_name, BmcCheckResult* res, int dump = 0,
                  const char* fname_template = nullptr, Prop_ptr prop = nullptr,
                  SatIncSolver_ptr inc_solver = nullptr);
// The same by the SBMC encoding (past operators welcome): one problem per
// bound with a loop selector variable declared for the run in its own layer
// (committed to the encodings of `bdd_enc` too when given). The encoding
// takes fairness from the formula: each propositional justice constraint of
// `justice` (booleanised expressions) is conjoined as G F j; the others are
// dropped.
// With a dump kind, the problem of each bound is written (as CNF of
// polarity 0, which the solver then takes) before the bound is solved; a
// null `solver_name` writes the problems without solving them.
typedef struct BddEnc_TAG* BddEnc_ptr;
int Bmc_Check_Sbmc(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf, node_ptr justice,
                   int max_k, int rel_loop, bool increase, const char* solver_name, BmcCheckResult* res,
                   int dump = 0, const char* fname_template = nullptr, Prop_ptr prop = nullptr);
// Invariant P (booleanised expression) by zig-zag induction up to max_k.
int Bmc_Check_InvarZigzag(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, const char* solver_name,
                          BmcCheckResult* res);
// Invariant P by k-induction over loop-free paths, a fresh solver per
// query; `extra_step` adds the initial-state check.
// With a dump kind (bmcDump.h) every base and step problem is also written,
// before it is solved, to the file named by the template (macros expanded
// for `prop`, which may be NULL, at bound 1 without loopback) followed by
// "_base" or "_step".
int Bmc_Check_InvarEenSorensson(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, bool extra_step,
                                const char* solver_name, BmcCheckResult* res, int dump = 0,
                                const char* fname_template = nullptr, Prop_ptr prop = nullptr);
// Invariant P with two incremental solvers: one for the base (paths from
// the initial states) and one for the closure, forward (strategy 1: loop-free
// paths of P-states ending in a bad state) or backward (strategy 0: loop-free
// paths backwards from a bad state; refused with 1 when the model has inputs).
int Bmc_Check_InvarDual(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, int strategy,
                        const char* solver_name, BmcCheckResult* res);
// Counterexamples only, `step` bounds per query; a violation inside a chunk
// needs no transition past it, and the reported bound (the counterexample's
// length) is the first violated one of its chunk.
int Bmc_Check_InvarFalsification(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, int step,
                                 const char* solver_name, BmcCheckResult* res);
// One-step induction: TRUE when P holds initially and is inductive, else
// UNKNOWN with the model of the failing base or step (bound 1).
int Bmc_Check_InvarInduction(const BeFsm_ptr be_fsm, const node_ptr invar, const char* solver_name,
                             BmcCheckResult* res);
// Whether a state (an untimed expression over state variables, such as
// the last state of a counterexample without loop) can be continued
// forever: 1 when a lasso continuation of at most `horizon` steps exists,
// 0 when for some length up to `horizon` no path at all leaves it (the
// model deadlocks after it), -1 when neither is found within the horizon
// (or no solver of that name exists).
int Bmc_Check_continuation(const BeFsm_ptr be_fsm, be_ptr state, int horizon, const char* solver_name);
// The steps a continuation search looks ahead from the last state of a
// counterexample of the given bound.
int Bmc_Check_continuation_horizon(int bound);
// Warns (on the error stream, after flushing the others) that a
// counterexample without loop may show no violation on an infinite
// execution, given the verdict of a continuation search over `horizon`
// steps; nothing when a continuation was found (verdict 1).
void Bmc_Check_warn_continuation(StreamMgr_ptr streams, int verdict, int horizon);
// The state at a time of a model of CNF literals, as an untimed
// conjunction over the state bits the model fixes.
be_ptr Bmc_Check_model_state(const BeFsm_ptr be_fsm, const Slist_ptr model, int time);
// Value of an untimed variable (index) at a time in a model of CNF
// literals: 1, 0, or -1 when the model leaves it free.
int Bmc_Check_model_value(const BeFsm_ptr be_fsm, const Slist_ptr model, int untimed_index, int time);
