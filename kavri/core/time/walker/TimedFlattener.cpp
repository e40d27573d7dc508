// The timed flattening package: switches the flattening of range bounds on
// while timed models are in use.
#include "kavri/core/time/walker/TimedFlattener.h"

#include "tarvo/core/compile/compileFlatten.h"

void TimedFlatteningPkg_init(TarvoEnv_ptr env) { CompileFlatten_set_flatten_range_bounds(env, true); }

void TimedFlatteningPkg_quit(TarvoEnv_ptr env) { CompileFlatten_set_flatten_range_bounds(env, false); }
