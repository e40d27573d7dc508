// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/simulate/simulate.h"

void Simulate_Pkg_init(TarvoEnv_ptr) {}

void Simulate_Pkg_quit(TarvoEnv_ptr) {}
