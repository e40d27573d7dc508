// Start and stop of the package. Nothing is set up yet.
#include "rilm/core/rilm.h"

void RILM_init(TarvoEnv_ptr) {}

void RILM_quit(TarvoEnv_ptr) {}
