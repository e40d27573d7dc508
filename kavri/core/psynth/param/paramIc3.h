// Region computation by the parameter-synthesis engine of the SMT IC3
// library, for invariant properties: the parameters are declared to the
// library through the IC3 bridge's setup hook, found bad regions and
// finished layers are forwarded to the caller's callbacks, and the final
// invariant (one literal: the good region) becomes the region expression.
#pragma once

#include "kavri/core/psynth/psynth.h"

// The region of the invariant property over the parameters (booleans,
// integers or reals), or null when none was computed.
node_ptr param_ic3_smt_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config);
