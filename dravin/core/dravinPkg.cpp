// Start and stop of the hybrid front end: the HRELTL walkers.
#include "dravin/core/dravin.h"

#include "dravin/core/hreltl/hreltlWalkers.h"

void Dravin_init(TarvoEnv_ptr env) { Hreltl_Init(env); }

void Dravin_quit(TarvoEnv_ptr env) { Hreltl_Quit(env); }
