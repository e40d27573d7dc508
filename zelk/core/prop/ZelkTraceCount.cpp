// Trace count of the environment's trace manager.
#include "zelk/core/prop/ZelkTraceCount.h"

#include "tarvo/core/trace/TraceMgr.h"

int Zelk_trace_count(TarvoEnv_ptr env)
{
  TraceMgr_ptr mgr = TraceMgr_of(env);
  return mgr != nullptr ? TraceMgr_get_size(mgr) : 0;
}
