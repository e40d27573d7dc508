// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/prob/prob.h"

void ProbPkg_init(TarvoEnv_ptr) {}

void ProbPkg_quit(TarvoEnv_ptr) {}
