// Satisfiability of HRELTL problems: the conjunction of the formulas of a
// problem is discretised (event clocks first rewritten into clocks with
// their meaning) and the discrete LTL question is decided by an engine of
// the requirements-analysis front: SMT bounded model checking (BMC), or
// BDD LTL model checking when the discretised problem is finite.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Hreltl_TAG* Hreltl_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Trace_TAG* Trace_ptr;
struct node;
typedef struct node* node_ptr;

// The verdict goes to Hreltl_set_status (HreltlStatus): 3 satisfiable (the
// witness is the last registered trace), 4 unsatisfiable, 2 no witness up
// to "bmc_length", 5 not searched (the conjunction is TRUE and
// `trivial_check` is false), 1 undecided (FAIR_BMC only). Algorithms
// (HreltlSatAlgorithm): BMC and UNDEFINED search fair paths of length 1 up
// to "bmc_length" (only that length with `at_bound`) by SMT bounded model
// checking, the variables of `preferred` tried false first; FAIR_BMC runs
// the SMT fair-path search with interpolation (TruxFair_GenSolve, stretch
// 1, depth "bmc_length") on the model composed with the formula's tableau,
// after splitting or dropping the products of two variables in its TRANS:
// 3 a fair path exists (no trace is built), 4 none, 1 undecided, also when
// the path relies on a relaxed product. The search may not end on machines
// with unbounded counters. IC3 checks the negated formula with the SMT IC3
// engine (an answer other than a proof or a counterexample ends the
// program). Any other algorithm is an impossible case. Always returns 0.
// The check builds the environment's boolean, BDD and SMT encodings (unless
// the compile state says they are built) over a table of its own under
// "+-_symb_table", and removes them afterwards: the caller's table comes
// back, the compile state is cleared, and the check's table stays alive
// (Hreltl_Sat_release_tables) for the trace registered over it.
int hreltl_check_satisfiability(TarvoEnv_ptr env, Hreltl_ptr problem, bool at_bound, bool quiet, int algorithm,
                                Olist_ptr preferred, bool trivial_check);
// The discretised problem checked as the consistency of its formula by an
// engine of the requirements-analysis front: REQAN_PROXY_ALG_SMT_IC3,
// REQAN_PROXY_ALG_BDD (finite problems) or REQAN_PROXY_ALG_KZENO (only the
// paths on which time diverges count: a time variable is added). The
// status as above: 3, 4, or 2 without a verdict. A second opinion on the
// check above. Always returns 0.
int Hreltl_Sat_check_by_engine(TarvoEnv_ptr env, Hreltl_ptr problem, int proxy_alg);

// The discrete question of a problem: a new module (owned by the caller,
// without symbol table) and, in `formula`, the LTL formula over it whose
// satisfiability is the problem's. The problem is not changed.
HrcNode_ptr Hreltl_Sat_discretize(TarvoEnv_ptr env, Hreltl_ptr problem, node_ptr* formula);
// The same with the step-length input and the time-point variable named by
// the caller (null keeps "delta_time" or "time_point"). Without
// `log_stages` the stages of the check (the rewriting and discretising
// messages, the dumps above verbose level 3) are not logged: translations
// that discretise a formula say nothing of their own.
HrcNode_ptr Hreltl_Sat_discretize_over(TarvoEnv_ptr env, Hreltl_ptr problem, node_ptr delta, node_ptr time_point,
                                       node_ptr* formula, bool log_stages = true);
// Whether the last discretisation made in the environment over-approximates
// its problem (a linear flow read through its relational abstraction): a
// fair path of its module is then no witness of the problem.
bool Hreltl_Sat_last_discretization_abstracts(TarvoEnv_ptr env);
// Replays a lasso of the last such discretisation (symbols of `st`) on the
// exact solutions of its flows: true when it is a run of the problem, its
// values then the exact ones (`rounded` where some had to be rounded).
bool Hreltl_Sat_confirm_last_run(TarvoEnv_ptr env, SymbTable_ptr st, Trace_ptr trace, bool* rounded);
// Makes the last discretisation made in `from` the last one of `to`: its
// run check (when it has one) moves there, rebuilt in the node manager of
// `to`, so that `from` may go.
void Hreltl_Sat_move_last_run(TarvoEnv_ptr from, TarvoEnv_ptr to);

// Adds to a discretised module a real state variable counting time from 0:
// each step lasts delta_time. Returns its name, the time variable of the
// k-zeno check.
node_ptr Hreltl_Sat_add_time(TarvoEnv_ptr env, HrcNode_ptr module);

// x*y rel o constraints of the discretisation: split on the constants the
// context compares x or o with, or dropped (TRUE) when there are none.
node_ptr hreltl_remove_quadratic_constraints(TarvoEnv_ptr env, node_ptr expr, node_ptr context);

typedef struct SymbTable_TAG* SymbTable_ptr;
// Keeps a symbol table alive until Hreltl_Sat_release_tables (traces of
// the checks point into it).
void Hreltl_Sat_keep_table(TarvoEnv_ptr env, SymbTable_ptr st);
// Releases the symbol tables that traces of finished checks point into, and
// the run check kept from the last discretisation.
void Hreltl_Sat_release_tables(TarvoEnv_ptr env);

// A new machine: the given one composed with the tableau of the LTL formula
// (its variables declared in `layer`, over the module's symbol table, or the
// machine's when the module has none). The fair paths of the product are
// the machine's paths that satisfy the formula.
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
SexpFsm_ptr Hreltl_Sat_build_product_sexp_fsm(HrcNode_ptr module, SexpFsm_ptr fsm, SymbLayer_ptr layer, node_ptr ltl);
// Prints the trace at the 0-based index (-1: the last) with the default
// plug-in, after a header unless quiet.
void Hreltl_Sat_print_trace(TarvoEnv_ptr env, int trace, bool quiet);
