// The SMT IC3 bridge: checks invariant and LTL properties of a flat model
// with the SMT IC3 library. The property's expression-level machine becomes
// the library's transition system over SMT terms (state variables with
// their next copies, an initial formula, a transition formula, one
// property); LTL properties are first reduced through a tableau to a
// liveness signal. A violated property gets its counterexample rebuilt as a
// trace from the library's witness. The same system can be written as VMT.
//
// Results of the checks: 0 when the prover ran and the verdict is in the
// property (also when undecided: status Unchecked), 1 on failure, and for
// LTL 2 when the liveness problem could not be built.
#pragma once

#include <cstdio>

#include "ic3smt/truxic3.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct Trace_TAG* Trace_ptr;

// Options of one check; filled by the two init functions and adjusted by
// callers. Boolean library options are passed as "true"/"false".
struct Ic3TruxOpts {
  bool counterexample;       // build a trace for a violated property
  int verbosity;             // > 0: library verbosity - 1, and statistics
  int max_frames;            // "ic3core.max_frames"
  int klive_max_k;           // "live.klive_max_k" (LTL)
  int bmc_max_k;             // "bmc.max_k" (LTL)
  bool use_bmc;              // LTL: bounded model checking (mode 4)
  bool use_abstraction;      // mode 1 (implicit abstraction) instead of 0
  bool ltl;                  // set by callers for LTL checks
  bool klive_use_bmc;        // "live.klive_use_bmc" (LTL)
  bool portfolio;            // list drivers run the external portfolio
  bool abstract_bool_vars;   // "vexil.abstract_bool_vars"
  bool add_initial_reset;    // "vexil.add_initial_reset"
  bool make_simple_property; // "vexil.make_simple_property"
  bool use_l2s;              // LTL: "live.mode" 1 (liveness to safety), else 2
};

// Called after the options are set, before the engine is initialised; 255
// means the hook initialised the engine itself.
typedef int (*Ic3SmtSetupHook)(trux_ic3* ic3, TruxEnc_ptr enc, int prop_index, void* data);
// Replaces the bridge's handling of the prover's result; its return is the
// check's result.
typedef int (*Ic3SmtResultHook)(trux_ic3* ic3, TruxEnc_ptr enc, int result, void* data);

// How many checks of this environment ended because a refinement of the
// engine's abstraction failed (prover result -5): their Unchecked status
// comes from no search up to any bound.
int Ic3_smt_refinement_failures(TarvoEnv_ptr env);
// The same over every environment of the process: a check whose engine
// runs in an environment of its own (the hybrid translation's) compares
// this count before and after.
int Ic3_smt_refinement_failures_all();
// Makes every later run of the engine (in any environment) end as a failed
// refinement, without searching, until it is turned off again: for tests of
// the callers' handling of such an end.
void Ic3_smt_fail_refinements(bool fail);
// How many runs of the engine ended without a verdict (prover result -4:
// a bound of the run's options reached, or a search that answered
// unknown), over every environment of the process. A caller that gave
// the run no bound reads a change as an undecided run, not a bounded one.
int Ic3_smt_undecided_results_all();
// Makes every later run of the engine end undecided (-4), without
// searching, until it is turned off again: for tests of the callers.
void Ic3_smt_force_undecided(bool on);

void Ic3_truxic3_opts_init_invar(Ic3TruxOpts* opts, TarvoEnv_ptr env);
void Ic3_truxic3_opts_init_ltl(Ic3TruxOpts* opts, TarvoEnv_ptr env);

int Ic3_smt_check_invar_property(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts, Ic3SmtSetupHook setup,
                                 void* setup_data);
int Ic3_smt_check_invar_property_extended(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts, Ic3SmtSetupHook setup,
                                          void* setup_data, Ic3SmtResultHook result, void* result_data);
int Ic3_smt_check_ltl_property(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts, Ic3SmtSetupHook setup,
                               void* setup_data);
// With `diverging` given, the variables the library reports as diverging on
// a counterexample are appended to it (node_ptr names, no duplicates).
int Ic3_smt_check_ltl_property_diverging_vars(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts,
                                              Ic3SmtSetupHook setup, void* setup_data, Olist_ptr diverging);

// Each Unchecked property of the list; the first nonzero result, else 0.
// The property handed to the external portfolio named by the option
// "ic3.portfolio_exe" ("--smt -c live" for LTL, "--smt -c single"
// otherwise; the transition system as VMT on the child's input). Returns
// 0; the verdict and trace are in the property.
int Ic3_smt_check_property_portfolio(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts);
// The exchange with the running child: 1 success, 0 its error stream ended
// without a result, -1 failure.
int trux_ic3_subprocess_communicate(int in_fd, int out_fd, int err_fd, void* exchange);

int Ic3_smt_check_invar_properties(TarvoEnv_ptr env, Olist_ptr props, Ic3TruxOpts* opts);
int Ic3_smt_check_ltl_properties(TarvoEnv_ptr env, Olist_ptr props, Ic3TruxOpts* opts);
// Invariants, and LTL properties of invariant shape rewritten into
// invariants; the others are skipped with a message.
int Ic3_smt_check_properties_as_invar(TarvoEnv_ptr env, Olist_ptr props, Ic3TruxOpts* opts);

// "-- <property> is true/false/unknown", with the trace of a false one.
// 1 for a property that is neither LTL nor an invariant.
int Ic3_print_verification_result(TarvoEnv_ptr env, Prop_ptr prop);

// Whether the machine's declarations stay within finite domains and real
// arithmetic (always true with abstraction). With `report` the failing
// theory is printed.
bool Ic3_smt_check_theory_fsm_constraints(TarvoEnv_ptr env, SexpFsm_ptr fsm, const Ic3TruxOpts* opts, bool report);

// A new SMT encoder over the BDD encoding of the environment's model,
// with every model layer committed; the base must be null.
TruxEnc_ptr Ic3_smt_create_mencoder_extended(TarvoEnv_ptr env, TruxEnc_ptr base);

// The tableau of the negated LTL property (justice constraints of its
// machine assumed) in a new layer committed to the encoder, as a hierarchy.
void Ic3_smt_ltl2livesignal(TruxEnc_ptr enc, Prop_ptr prop, FlatHierarchy_ptr* hierarchy, SymbLayer_ptr* layer);

// The VMT text of the property's transition system (TRUE when null).
void Ic3_smt_dump_model(TarvoEnv_ptr env, Prop_ptr prop, FILE* out, Ic3SmtSetupHook setup, void* setup_data);
// The initial, transition and property formulas and one formula per frozen
// variable as named SMT-LIB formulas.
void Ic3_smt_dump_model_deprecated(TarvoEnv_ptr env, Prop_ptr prop, FILE* out);

// The trace of a witness (steps of terms, each ended by a null term; an
// empty step ends it), frozen with its only loopback at `loopback` when
// that is 0 or more. Not registered.
Trace_ptr ic3_smt_create_trace(trux_term* witness, TruxEnc_ptr enc, int loopback, ExprMgr_ptr exprs);
