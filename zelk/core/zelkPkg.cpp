// Start and stop of the package. Nothing is set up yet.
#include "zelk/core/zelkPkg.h"

void ZelkPkg_Init(TarvoEnv_ptr) {}

void ZelkPkg_Quit(TarvoEnv_ptr) {}
