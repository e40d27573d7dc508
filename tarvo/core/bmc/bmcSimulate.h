// The current simulation trace of SAT-based simulation, kept in the
// environment: the flag "ebmcht" (a trace exists), the trace under
// "ebmcsimtr" and its trace-manager index plus 2 under "ebmcsimtridx".
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Trace_TAG* Trace_ptr;

// A NULL trace with index -1 means "no simulation trace".
void bmc_simulate_set_curr_sim_trace(TarvoEnv_ptr env, Trace_ptr trace, int idx);
Trace_ptr bmc_simulate_get_curr_sim_trace(TarvoEnv_ptr env);
int bmc_simulate_get_curr_sim_trace_index(TarvoEnv_ptr env);
