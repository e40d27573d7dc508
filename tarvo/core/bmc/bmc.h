// The SAT-based bounded model checking package: start and stop, and its
// options with their accessors and value checks.
//
// Package state: not initialised -> initialised (Bmc_Init) -> not
// initialised (Bmc_Quit, at reset and at the end of the run). The package
// owns, in the environment, the loop vector of the last LTL tableau
// ("env_bmc_ltl_tableau_loops") and the current simulation trace.
#pragma once

#include "tarvo/core/bmc/bmcUtils.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

// Environment key of the loop vector (a Vector of loop-condition handles).
#define ENV_BMC_LOOPVAR "env_bmc_ltl_tableau_loops"

void Bmc_Init(TarvoEnv_ptr env);
void Bmc_Quit(TarvoEnv_ptr env);
bool Bmc_IsInitialized(TarvoEnv_ptr env);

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
