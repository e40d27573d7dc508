// Parameter synthesis: the region of parameter valuations under which a
// property holds, computed by bounded model checking that enumerates the
// bad valuations (those with a counterexample), blocks each one found and
// returns the complement of their union; optionally layer by layer of
// cardinality (with a monotonicity) and with a completeness check that
// tells when no bad valuation is left.
#pragma once

#include "kavri/core/psynth/PSynthProblem.h"

// Called with each newly found set of bad valuations as a list of parameter
// literals; false stops the computation.
typedef bool (*PSynthRegionCallback)(Olist_ptr literals, void* user_data);
// Called when a cardinality layer is finished; false stops.
typedef bool (*PSynthLayerCallback)(int layer, void* user_data);

struct PSynthOptions {
  int engine;  // 0 IC3 AIG, 1 IC3 SMT, 2 SAT BMC, 3 SAT BMC + completeness, 4 SMT BMC, 5 SMT BMC + completeness
  bool bmc_enabled;
  int atmost;
  bool check_each_layer;
  bool layering;
  bool rewrite_property;
  bool simplify_region;
};

struct PSynthCallbacks {
  PSynthRegionCallback region_callback;
  PSynthLayerCallback layer_callback;
  void* user_data;
};

struct ParamConfig {
  int engine;
  bool universal;
  int monotonicity;
  bool bmc_enabled;
  int atmost;
  bool check_each_layer;
  bool layering;
  PSynthRegionCallback region_callback;
  PSynthLayerCallback layer_callback;
  void* user_data;
};

void PSynth_init_options(PSynthOptions* opts);
int PSynthOptions_get_engine(const PSynthOptions* opts);
// 0 when the problem was handled (its region, possibly none, is set), 1
// when no region could be computed.
int PSynth_resolve_problem(PSynthProblem_ptr problem, const PSynthOptions* opts);
int PSynth_resolve_problem_w_callbacks(PSynthProblem_ptr problem, const PSynthOptions* opts,
                                       const PSynthCallbacks* callbacks);
void Param_init_config(ParamConfig* config);
// The region of `property` over the parameters, or null.
node_ptr Param_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config);
int PSynth_validate_result(PSynthProblem_ptr problem, const PSynthOptions* opts);
