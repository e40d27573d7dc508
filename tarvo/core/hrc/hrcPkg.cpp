// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/hrc/hrc.h"

void Hrc_init(TarvoEnv_ptr) {}

void Hrc_quit(TarvoEnv_ptr) {}
