// Procedural function API of the SMT IC3 library. A handle wraps one IC3
// environment on a solver context; no library exception crosses this
// boundary: a failing call returns its error value (-1, null, the error
// term) and its message becomes the handle's last error text.
//
// Calling order: create on a context; add state variables, set init and
// trans, add properties; set options and learnt information; init with a
// mode (once); then constraints may still be added; prove as often as
// wanted; witness and stats after a verdict; destroy.
#pragma once

#include "smt/api/parvend.h"

extern "C" {

typedef struct trux_ic3_handle *trux_ic3;
typedef int (*trux_ic3_search_bound_fn)(int bound, void *user_data);
// Parameter synthesis (modes 2 and 3): each bad region as it is excluded,
// each finished layer; 0 stops the run.
typedef int (*trux_ic3_region_fn)(trux_term bad_region, void *user_data);
typedef int (*trux_ic3_layer_fn)(int layer, void *user_data);

trux_ic3 trux_create_ic3(trux_env env);
void trux_destroy_ic3(trux_ic3 ic3);
const char *trux_ic3_last_error_message(trux_ic3 ic3);
char *trux_ic3_get_version(void);
const char *trux_ic3_get_version_id(void);

int trux_ic3_set_verbosity(trux_ic3 ic3, int level);
int trux_ic3_setopt(trux_ic3 ic3, const char *name, const char *value);
int trux_ic3_parse_opts(trux_ic3 ic3, const char *text);
// The decision limit of each check of the linearization refinement of a
// k-liveness search (0: none), which no option reaches; 0 or -1.
int trux_ic3_set_klive_refine_decisions(trux_ic3 ic3, unsigned long decisions);
char *trux_ic3_opthelp(trux_ic3 ic3);

int trux_ic3_add_state_var(trux_ic3 ic3, trux_term cur, trux_term next);
int trux_ic3_set_init(trux_ic3 ic3, trux_term t);
int trux_ic3_set_trans(trux_ic3 ic3, trux_term t);
int trux_ic3_add_invar_property(trux_ic3 ic3, trux_term t);
int trux_ic3_add_property(trux_ic3 ic3, trux_term t, int kind);
int trux_ic3_add_param(trux_ic3 ic3, trux_term t);
int trux_ic3_add_predicate(trux_ic3 ic3, trux_term t);
// After trux_ic3_init only: constraints of the initial states, of every
// transition, and of the states at one step (the last read by bounded
// model checking with bmc.incremental, which then searches the paths
// through these observations). 0 or -1.
int trux_ic3_add_init_constraint(trux_ic3 ic3, trux_term t);
int trux_ic3_add_trans_constraint(trux_ic3 ic3, trux_term t);
int trux_ic3_add_step_constraint(trux_ic3 ic3, trux_term t, int step);
int trux_ic3_num_params(trux_ic3 ic3);
trux_term trux_ic3_get_param(trux_ic3 ic3, int idx);
int trux_ic3_num_predicates(trux_ic3 ic3);
trux_term trux_ic3_get_predicate(trux_ic3 ic3, int idx);

// What the last proof learnt (owned by the caller, or null), to start a
// later prover of the same model from, given before trux_ic3_init (the
// library keeps a copy; 0, or 1 after init).
typedef struct trux_ic3_learnt_info_handle *trux_ic3_learnt_info;
trux_ic3_learnt_info trux_ic3_get_learnt_info(trux_ic3 ic3);
int trux_ic3_set_learnt_info(trux_ic3 ic3, trux_ic3_learnt_info info);
void trux_ic3_destroy_learnt_info(trux_ic3_learnt_info info);

int trux_ic3_num_state_vars(trux_ic3 ic3);
int trux_ic3_get_state_var(trux_ic3 ic3, int idx, trux_term *cur, trux_term *next);
trux_term trux_ic3_get_init(trux_ic3 ic3);
trux_term trux_ic3_get_trans(trux_ic3 ic3);
int trux_ic3_num_properties(trux_ic3 ic3);
trux_term trux_ic3_get_property(trux_ic3 ic3, int idx);
int trux_ic3_get_property_kind(trux_ic3 ic3, int idx);

// k-zeno: the time variable (a state variable), the time bound of a
// liveness property, and predicates over a variable that may diverge
// (n = 0 adds nothing). 0 on success, -1 on failure.
int trux_ic3_set_kzeno_time_var(trux_ic3 ic3, trux_term v);
int trux_ic3_set_kzeno_bound(trux_ic3 ic3, int prop_idx, trux_term bound);
int trux_ic3_add_diverging_var(trux_ic3 ic3, trux_term v, unsigned n, const trux_term *preds);

int trux_ic3_init(trux_ic3 ic3, int mode);
int trux_ic3_set_search_bound_callback(trux_ic3 ic3, trux_ic3_search_bound_fn fn, void *user_data);
int trux_ic3_set_param_region_callbacks(trux_ic3 ic3, trux_ic3_region_fn region, trux_ic3_layer_fn layer,
                                        void *user_data);
// 0 holds, 1 violated, negative: -1 error, -2 bad index, -3 not
// initialised, -4 undecided, -5 refinement failure.
int trux_ic3_prove(trux_ic3 ic3, int prop_idx);
// Each step's terms then a null, and one more null; free with trux_free.
trux_term *trux_ic3_witness(trux_ic3 ic3);
int trux_ic3_witness_loopback(trux_ic3 ic3);
// The diverging variables of the last counterexample, then a null; free
// with trux_free.
trux_term *trux_ic3_witness_diverging_vars(trux_ic3 ic3);
// name, value, ..., null; every text and the block freed with trux_free.
char **trux_ic3_stats(trux_ic3 ic3);

int trux_ic3_from_vmtlib(trux_ic3 ic3, const char *text);
int trux_ic3_from_vmtlib_file(trux_ic3 ic3, FILE *f);
char *trux_ic3_to_vmtlib(trux_ic3 ic3);
int trux_ic3_to_vmtlib_file(trux_ic3 ic3, FILE *f);
char *trux_ic3_to_smtlib2_horn(trux_ic3 ic3);
int trux_ic3_to_smtlib2_horn_file(trux_ic3 ic3, FILE *f);
}

namespace trux::ic3 {
class Environment;
// The environment behind a handle (for drivers and tests).
Environment *env_of(trux_ic3 ic3);
} // namespace trux::ic3
