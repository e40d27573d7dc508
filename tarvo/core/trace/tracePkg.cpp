// Start and stop of the package. Nothing is set up yet.
#include "tarvo/core/trace/trace.h"

void TracePkg_init(TarvoEnv_ptr) {}

void TracePkg_quit(TarvoEnv_ptr) {}
