// The IC3 portfolio subprocess protocol (see ic3Portfolio.h).
#include "kavri/core/ic3/ic3Portfolio.h"

#include "tarvo/core/utils/ErrorMgr.h"

Trace_ptr Ic3_aiger_check_property_portfolio(TarvoEnv_ptr env, Prop_ptr, Ic3GrendalOpts*, BddEnc_ptr)
{
  ErrorMgr_rpterr(ErrorMgr_of(env), "grendal portfolio executable not set\n");
}
