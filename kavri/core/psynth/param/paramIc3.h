// Region computation for invariant properties by the parameter-synthesis
// engines of the two IC3 libraries: on AIGs ("paramic3", "parambmcic3")
// the parameters are named to the engine by their AIG variables, on SMT
// transition systems they are declared to the library. Both go through the
// IC3 bridges' setup hooks; found bad regions and finished layers are
// forwarded to the caller's callbacks, and the engine's final invariant
// (clauses over the parameters, or one literal on the SMT side) becomes the
// region expression.
#pragma once

#include "kavri/core/psynth/psynth.h"

// The region of the invariant property over boolean parameters by the AIG
// engine "paramic3", respectively "parambmcic3", or null when none was
// computed.
node_ptr param_ic3_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config);
node_ptr param_bmc_ic3_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config);
// The region of the invariant property over the parameters (booleans,
// integers or reals), or null when none was computed.
node_ptr param_ic3_smt_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config);
