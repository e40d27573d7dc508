// Start and stop of the BMC package. Bmc_init_opt registers the BMC options
// the command line binds to (-bmc, -bmc_length); it runs once per options
// handler, guarded by the marker option "__bmc_opt_initialized__".
#include "tarvo/core/bmc/bmc.h"

#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"

void Bmc_init_opt(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts == nullptr) return;
  const char* const marker = "__bmc_opt_initialized__";
  if (OptsHandler_is_option_registered(opts, marker) &&
      OptsHandler_get_bool_option_value(opts, marker)) {
    return;
  }
  OptsHandler_register_bool_option(opts, "bmc_mode", false, false);
  OptsHandler_register_int_option(opts, "bmc_length", 10, true);
  OptsHandler_register_bool_option(opts, marker, true, false);
}

void Bmc_Quit(TarvoEnv_ptr) {}
