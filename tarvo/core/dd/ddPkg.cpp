// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/dd/dd.h"

void Dd_init(TarvoEnv_ptr) {}

void Dd_quit(TarvoEnv_ptr) {}
