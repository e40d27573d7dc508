// Trace count of the environment's trace manager. The trace manager is not
// part of the core yet, so no trace is ever stored.
#include "zelk/core/prop/ZelkTraceCount.h"

int Zelk_trace_count(TarvoEnv_ptr) { return 0; }
