// The SAT-based bounded model checking package: start and stop, and its
// options with their accessors and value checks.
//
// Package state: not initialised -> initialised (Bmc_Init) -> not
// initialised (Bmc_Quit, at reset and at the end of the run). The package
// owns, in the environment, the loop vector of the last LTL tableau
// ("env_bmc_ltl_tableau_loops") and the current simulation trace.
#pragma once

#include "tarvo/core/utils/bmcUtils.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

// Environment key of the loop vector (a Vector of loop-condition handles).
#define ENV_BMC_LOOPVAR "env_bmc_ltl_tableau_loops"

#include <cstdio>

// Initialises once: the BE package, the environment's boolean-expression
// encoding over the default layers (when the symbol table and the boolean
// encoding exist), the SBMC package, the loop vector, no simulation trace.
void Bmc_Init(TarvoEnv_ptr env);
// Releases the master machine, the loop vector and the simulation trace.
void Bmc_Quit(TarvoEnv_ptr env);
// Resets the tableau test's counter of generated formulas.
void Bmc_QuitData(void);
// The BMC-initialised and BMC-set-up flags of the compile status record.
bool Bmc_IsInitialized(TarvoEnv_ptr env);
bool Bmc_IsSetUp(TarvoEnv_ptr env);
// The master boolean-expression machine ("+8_be_fsm") from the boolean
// machine ("+6_bool_fsm"), replacing any previous one.
void Bmc_Pkg_build_master_be_fsm(TarvoEnv_ptr env);
// Initialises and, unless the cone of influence delays it (forced aside),
// builds the master machine. Always 0.
int Bmc_Pkg_bmc_setup(TarvoEnv_ptr env, bool forced);
// 0 when BMC may run, else 1 with a hint on `err` (may be NULL).
int Bmc_check_if_model_was_built(TarvoEnv_ptr env, FILE* err, bool forced);

/* ---------------------------------------------------------------- options */

// Registers the BMC options once per options handler (guarded by the
// marker option "__bmc_opt_initialized__").
void Bmc_init_opt(TarvoEnv_ptr env);

bool opt_bmc_mode(OptsHandler_ptr opts);
bool set_bmc_mode(OptsHandler_ptr opts);
bool unset_bmc_mode(OptsHandler_ptr opts);
// File-name templates of the DIMACS dumps (LTL and invariants).
const char* get_bmc_dimacs_filename(OptsHandler_ptr opts);
bool set_bmc_dimacs_filename(OptsHandler_ptr opts, const char* name);
const char* get_bmc_invar_dimacs_filename(OptsHandler_ptr opts);
bool set_bmc_invar_dimacs_filename(OptsHandler_ptr opts, const char* name);
// bmc_length and bmc_loopback are checked against each other.
int get_bmc_pb_length(OptsHandler_ptr opts);
bool set_bmc_pb_length(OptsHandler_ptr opts, int length);
const char* get_bmc_pb_loop(OptsHandler_ptr opts);
bool set_bmc_pb_loop(OptsHandler_ptr opts, const char* loop);
// Invariant algorithms, read back in lower case.
const char* get_bmc_invar_alg(OptsHandler_ptr opts);
bool set_bmc_invar_alg(OptsHandler_ptr opts, const char* alg);
const char* get_bmc_inc_invar_alg(OptsHandler_ptr opts);
bool set_bmc_inc_invar_alg(OptsHandler_ptr opts, const char* alg);
bool opt_bmc_optimized_tableau(OptsHandler_ptr opts);
bool set_bmc_optimized_tableau(OptsHandler_ptr opts);
bool unset_bmc_optimized_tableau(OptsHandler_ptr opts);
bool opt_bmc_force_pltl_tableau(OptsHandler_ptr opts);
bool set_bmc_force_pltl_tableau(OptsHandler_ptr opts);
bool unset_bmc_force_pltl_tableau(OptsHandler_ptr opts);
bool opt_bmc_sbmc_gf_fg_opt(OptsHandler_ptr opts);
bool set_bmc_sbmc_gf_fg_opt(OptsHandler_ptr opts);
bool unset_bmc_sbmc_gf_fg_opt(OptsHandler_ptr opts);
bool opt_bmc_sbmc_il_opt(OptsHandler_ptr opts);
bool set_bmc_sbmc_il_opt(OptsHandler_ptr opts);
bool unset_bmc_sbmc_il_opt(OptsHandler_ptr opts);
bool opt_bmc_sbmc_cache(OptsHandler_ptr opts);
bool set_bmc_sbmc_cache(OptsHandler_ptr opts);
bool unset_bmc_sbmc_cache(OptsHandler_ptr opts);

// Check functions (the argument is the environment, for the error stream)
// and value functions of the text and integer options.
bool opt_check_bmc_pb_length(OptsHandler_ptr opts, const char* value, void* env);
bool opt_check_bmc_pb_loop(OptsHandler_ptr opts, const char* value, void* env);
bool opt_check_bmc_invar_alg(OptsHandler_ptr opts, const char* value, void* env);
bool opt_check_bmc_inc_invar_alg(OptsHandler_ptr opts, const char* value, void* env);
void* opt_get_bmc_invar_alg(OptsHandler_ptr opts, const char* value, void* env);
void* opt_get_bmc_inc_invar_alg(OptsHandler_ptr opts, const char* value, void* env);
