// Start and stop of the package. Nothing is set up yet.
#include "dravin/core/dravin.h"

void Dravin_init(TarvoEnv_ptr) {}

void Dravin_quit(TarvoEnv_ptr) {}
