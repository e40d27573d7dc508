// Start and stop of the package. Nothing is set up yet.
#include "kavri/core/kavri.h"

void Kavri_Init(TarvoEnv_ptr) {}

void Kavri_Quit(TarvoEnv_ptr) {}
