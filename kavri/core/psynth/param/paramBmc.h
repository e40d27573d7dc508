// Region computation by bounded model checking: searches for bad parameter
// valuations on the SMT encoding of the property's machine, cardinality
// layers built from a sorting network, and the completeness check.
#pragma once

#include "kavri/core/psynth/psynth.h"

typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;

node_ptr param_compute_region_bmc_ltl(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool smt,
                                      ParamConfig config);
node_ptr param_compute_region_bmc_klive_ltl(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool smt,
                                            ParamConfig config);

// Element i (from 1) is true exactly when at least i inputs are.
Olist_ptr sorting_network(TarvoEnv_ptr env, Olist_ptr inputs);
// The cardinality constraint of a layer as an expression over the
// parameters (Algorithms of the layered computation).
node_ptr get_cardinality_expr(TarvoEnv_ptr env, int count, bool at_most, int monotonicity, Olist_ptr params,
                              Olist_ptr sorted);

// One search: the bad valuations (a disjunction of cubes over the
// parameters) with a counterexample of length `first` .. `last` under the
// extra constraint; each cube found is blocked (its negation appended to
// `blocking`) unless `stop_at_first`.
node_ptr param_bmc_search(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int monotonicity, int first, int last,
                          Olist_ptr blocking, Olist_ptr params, bool stop_at_first, node_ptr constraint);
// True when the property holds on every path from an initial state whose
// parameters lie outside `bad` and satisfy `constraint`.
bool check_completeness(TarvoEnv_ptr env, node_ptr bad, Prop_ptr prop, node_ptr constraint, bool smt);
