// The k-zeno LTL check and the analyses built on it. The k-zeno check
// decides an LTL property of a discrete model whose time is a state
// variable, counting only the paths on which time diverges: the property
// goes to the SMT IC3 library in its k-zeno mode with the time variable
// and a bound, the largest numeric constant of the model and the property
// (at least 1), kept in a fresh real state variable ("factor...") of a
// temporary layer "_kzeno_layer_" that lives for one check.
//
// On top of it: whether a state is Zeno, five real-time specification
// patterns over non-Zeno paths, and whether a clock stays below a bound.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
struct node;
typedef struct node* node_ptr;

#include <cstdio>

#include "tarvo/core/utils/assoc.h"

// What the engine set-up hook needs. `time_var` is set by callers; the
// factor variable and the bound constraint are filled by the check, which
// also copies `use_bmc_prover` and `bmc_max_k` from the outer record.
struct PrenvoZenoCallbackParam {
  node_ptr time_var;           // flattened; must be a state variable
  node_ptr k_zeno_factor_var;  // the factor variable
  node_ptr kzeno_bound;        // the constraint fixing the factor variable
  bool bmc_lockstep;           // "live.klive_use_bmc"
  int k_zeno_max_k;            // "live.klive_max_k", passed on when >= 0
  bool use_bmc_prover;
  int bmc_max_k;
};

// Options of a k-zeno check, passed by value.
struct PrenvoZenoOpts {
  bool compute_cex;     // ask the engine for a counterexample trace
  int verbosity;        // verbosity of the IC3 engine
  int bmc_max_k;        // "bmc.max_k", passed on when > 0
  bool use_bmc_prover;  // bounded model checking (mode 4) instead of IC3 (mode 1)
  PrenvoZenoCallbackParam callback_param;
};

// compute_cex false, verbosity 0, bmc_max_k -1, use_bmc_prover false; time
// variable, factor and bound null, bmc_lockstep false, k_zeno_max_k -1.
void PrenvoZenoOpts_init(PrenvoZenoOpts* opts, TarvoEnv_ptr env);
void PrenvoZenoOpts_print(FILE* out, MasterPrinter_ptr printer, const PrenvoZenoOpts* opts);

// 0 when the engine ran (verdict in the property's status and trace),
// else the bridge's failure code. The property must be LTL. `bound_out`,
// when given, receives the bound (the factor's value).
int prenvo_check_ltl_property_kzeno(TarvoEnv_ptr env, Prop_ptr prop, node_ptr* bound_out, PrenvoZenoOpts opts);
// The same with diverging variables: `diverging` maps a variable to a
// NodeList of predicates over it (handed to the engine); variables that a
// counterexample reports as diverging are appended to `diverging_out`.
// Frozen variables of the model count as bound candidates too.
int prenvo_check_ltl_property_kzeno_diverging_vars(TarvoEnv_ptr env, Prop_ptr prop, node_ptr* bound_out,
                                                   hash_ptr diverging, Olist_ptr diverging_out,
                                                   PrenvoZenoOpts opts);

// True when `name` is declared in the table as a state variable; else a
// message on the error stream and false.
bool prenvo_check_time_var(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr name);

/* Zeno-state, pattern and clock-divergence checks. Each result is
   allocated by the check and freed by the caller with free(). */

enum PrenvoZenoStateStatus {
  PRENVO_STATE_UNREACHABLE = 1,
  PRENVO_STATE_ZENO = 2,
  PRENVO_STATE_NON_ZENO = 3,
  PRENVO_STATE_REACH_UNKNOWN = 4,  // the reachability check did not decide
  PRENVO_STATE_ZENO_UNKNOWN = 5,   // the k-zeno check did not decide
};

struct PrenvoZenoStateResult {
  int status;        // PrenvoZenoStateStatus, initially 4
  node_ptr bound;    // status 5: the depth up to which Zeno paths were sought
  int trace_index;   // 0-based index in the trace manager, or -1
};

struct PrenvoPatternResult {
  int status;       // property status after the check: 1 Unchecked, 2 True, 3 False
  int trace_index;  // 0-based, or -1
};

struct PrenvoClockDivergenceResult {
  bool decided;
  bool bounded;
  node_ptr bound;
  int trace_index;
};

PrenvoZenoStateResult* prenvo_check_zeno_state(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr state,
                                               PrenvoZenoOpts opts);

PrenvoPatternResult* prenvoPatterns_check_existence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr T,
                                                    PrenvoZenoOpts opts);
PrenvoPatternResult* prenvoPatterns_check_universality(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr T,
                                                       PrenvoZenoOpts opts);
PrenvoPatternResult* prenvoPatterns_check_absence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr T,
                                                  PrenvoZenoOpts opts);
PrenvoPatternResult* prenvoPatterns_check_precedence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr q,
                                                     node_ptr T, PrenvoZenoOpts opts);
PrenvoPatternResult* prenvoPatterns_check_response_global(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr q,
                                                          node_ptr T, PrenvoZenoOpts opts);
// The layer "_layer_prenvo_patterns" with the pattern clock (and, when
// `second_out` is given, a second real variable declared first), committed
// to the encodings; returns a copy of `fsm` in product with a machine over
// the new variables.
SexpFsm_ptr prenvoPatterns_create_mod_fsm(TarvoEnv_ptr env, SexpFsm_ptr fsm, SymbLayer_ptr* layer_out,
                                          node_ptr* clock_out, node_ptr* second_out);

PrenvoClockDivergenceResult* prenvo_check_clock_divergence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr clock,
                                                           node_ptr bound, bool synthesise, int max_depth,
                                                           int verbosity);

/* Package and commands. */
void Prenvo_init(TarvoEnv_ptr env);
void Prenvo_quit(TarvoEnv_ptr env);
void Prenvo_reset(TarvoEnv_ptr env);
