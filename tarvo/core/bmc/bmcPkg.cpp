// Start and stop of the bounded model checking package. The package keeps
// its state in the environment: the initialised flag, the loop vector of the
// last LTL tableau and the current simulation trace.
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcSimulate.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Vector.h"

namespace {

constexpr const char* kInitialized = "bmc_initialized";

void log_verbose(TarvoEnv_ptr env, const char* text) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  if (opts != nullptr && logger != nullptr && opt_verbose_level_gt(opts, 0)) {
    Logger_log(logger, "%s", text);
  }
}

}  // namespace

bool Bmc_IsInitialized(TarvoEnv_ptr env) { return TarvoEnv_get_flag(env, kInitialized); }

void Bmc_Init(TarvoEnv_ptr env) {
  if (Bmc_IsInitialized(env)) return;
  log_verbose(env, "Initializing the BMC package... \n");
  Be_Init();
  TarvoEnv_set_flag(env, kInitialized, true);
  bmc_simulate_set_curr_sim_trace(env, nullptr, -1);
  Vector_ptr loops = (Vector_ptr)TarvoEnv_get_value(env, ENV_BMC_LOOPVAR);
  if (loops != nullptr) Vector_clear(loops);
  else TarvoEnv_set_value(env, ENV_BMC_LOOPVAR, Vector_create());
}

void Bmc_Quit(TarvoEnv_ptr env) {
  log_verbose(env, "Quitting the BMC package... \n");
  bmc_simulate_set_curr_sim_trace(env, nullptr, -1);
  Be_Quit();
  log_verbose(env, "Done \n");
  TarvoEnv_set_flag(env, kInitialized, false);
  if (TarvoEnv_has_value(env, ENV_BMC_LOOPVAR)) {
    Vector_destroy((Vector_ptr)TarvoEnv_remove_value(env, ENV_BMC_LOOPVAR));
  }
}
