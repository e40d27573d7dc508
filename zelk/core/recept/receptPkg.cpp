// Receptiveness package frame. The package keeps no per-run state of its
// own yet, so starting and stopping it has nothing to create or release.
#include "zelk/core/recept/recept.h"

void Recept_init(TarvoEnv_ptr) {}
void Recept_quit(TarvoEnv_ptr) {}
