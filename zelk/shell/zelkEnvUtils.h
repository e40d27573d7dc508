// Fresh environments for the checks of one leaf implementation: every
// package initialised anew, the user's options and streams, the
// specification read again there; the counterexamples found there are
// brought back into the user's environment with their component and check
// category. Nothing else of a leaf check outlives its environment.
//
//   F = create_and_setup_env_for_impl(E) -> Q = create_and_setup_zelk_for_impl(E, F, P)
//     -> checks in F -> port_result(F, E, Q, P) -> destroy_env_for_impl(F)
#pragma once

#include <functional>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;

TarvoEnv_ptr ZelkEnvUtils_create_and_setup_env_for_impl(TarvoEnv_ptr env);
// The specification P of `env` read again in `fresh` from where it was read
// (the command state's file, or the text of an instantiation), compiled and
// normalised, with P's time port; owned by `fresh`'s caller. Errors leave
// through `env`'s error manager.
ZelkSpec_ptr ZelkEnvUtils_create_and_setup_zelk_for_impl(TarvoEnv_ptr env, TarvoEnv_ptr fresh, ZelkSpec_ptr spec);
// Copies the traces of `fresh` that belong to a component of `q` into
// `env`, in order, recording for each its component of `p` and its check
// category.
void ZelkEnvUtils_port_result(TarvoEnv_ptr fresh, TarvoEnv_ptr env, ZelkSpec_ptr q, ZelkSpec_ptr p);
// A copy in `env` of a trace of `fresh`, over a new table of `env` kept as
// long as `env`; none when one of its symbols cannot be copied. Not
// registered.
typedef struct Trace_TAG* Trace_ptr;
Trace_ptr ZelkEnvUtils_port_trace(TarvoEnv_ptr fresh, TarvoEnv_ptr env, Trace_ptr trace);
// Quits the packages of `fresh` (the user's streams are left open) and
// destroys it; `spec` (its specification, or none) first.
void ZelkEnvUtils_destroy_env_for_impl(TarvoEnv_ptr fresh, ZelkSpec_ptr spec);

// All of it: `check` runs in a fresh environment on the specification read
// again there, with the leaf and the contract (or none) of that name; the
// counterexamples come back unless `port_back` is false. Errors of the check
// end the caller's command.
void ZelkEnvUtils_run_leaf_check(
    ZelkSpec_ptr spec, ZelkComponent_ptr leaf, ZelkContract_ptr contract,
    const std::function<void(ZelkSpec_ptr, ZelkComponent_ptr, ZelkContract_ptr)>& check, bool port_back = true);
