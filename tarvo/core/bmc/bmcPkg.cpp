// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/bmc/bmc.h"

void Bmc_init_opt(TarvoEnv_ptr) {}

void Bmc_Quit(TarvoEnv_ptr) {}
