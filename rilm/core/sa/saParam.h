// Cut sets as parameter regions: every fault variable gets a frozen boolean
// "disable" parameter (and, in two-parameter mode, a "happened" one); the
// region of parameter values for which the guarded property holds is
// translated back into fault configurations.
#pragma once

#include "rilm/core/sa/saFaultsDeps.h"

typedef struct Prop_TAG* Prop_ptr;
typedef struct Olist_TAG* Olist_ptr;
struct st_table;
typedef st_table* hash_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
struct SaParamCallbackData;

// The layer "_sa_param_layer_" with one (or two) fresh frozen boolean
// parameters per fault of the cons list `faults`; `params` receives them in
// declaration order, `map` each parameter's fault expression (d: not f,
// h: f).
SymbLayer_ptr create_param_list(TarvoEnv_ptr env, node_ptr faults, bool two_params, Olist_ptr* params, hash_ptr* map);
Prop_ptr create_tle_property(TarvoEnv_ptr env, Prop_ptr prop, bool wrap, bool two_params, node_ptr faults,
                             Olist_ptr params);
node_ptr param_region_to_hvar(TarvoEnv_ptr env, node_ptr region, hash_ptr map);
// The dualising translation of a region in negation normal form.
node_ptr translate_param_to_hvar_region(TarvoEnv_ptr env, node_ptr region, hash_ptr map);
node_ptr compute_param_region(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool two_params, int limit, bool smt,
                              bool forced_engine, bool ignored, SaParamCallbackData* callbacks);
node_ptr ComputeFaultTreeAsRegion(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool ignored, bool two_params,
                                  int limit);
node_ptr ComputeFaultsDeps_DPARAM(TarvoEnv_ptr env, node_ptr event, int bound, SaFaultPredicate pred,
                                  ReqanProxy_ptr proxy, int algorithm);
