// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/fsm/fsm.h"

void Fsm_init(TarvoEnv_ptr) {}

void Fsm_quit(TarvoEnv_ptr) {}
