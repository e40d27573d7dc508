// The current simulation trace in the environment.
#include "tarvo/core/bmc/bmcSimulate.h"

#include <cstdint>

#include "tarvo/core/cinit/TarvoEnv.h"

namespace {

constexpr const char* kHasTrace = "ebmcht";
constexpr const char* kTrace = "ebmcsimtr";
// Stored as index + 2, so that no trace (-1) is a non-null value.
constexpr const char* kTraceIndex = "ebmcsimtridx";

}  // namespace

void bmc_simulate_set_curr_sim_trace(TarvoEnv_ptr env, Trace_ptr trace, int idx) {
  TarvoEnv_set_flag(env, kHasTrace, trace != nullptr);
  TarvoEnv_set_or_replace_value(env, kTrace, trace);
  TarvoEnv_set_or_replace_value(env, kTraceIndex, (void*)(intptr_t)(idx + 2));
}

Trace_ptr bmc_simulate_get_curr_sim_trace(TarvoEnv_ptr env) {
  if (!TarvoEnv_get_flag(env, kHasTrace)) return nullptr;
  return (Trace_ptr)TarvoEnv_get_value(env, kTrace);
}

int bmc_simulate_get_curr_sim_trace_index(TarvoEnv_ptr env) {
  if (!TarvoEnv_has_value(env, kTraceIndex)) return -1;
  return (int)(intptr_t)TarvoEnv_get_value(env, kTraceIndex) - 2;
}
