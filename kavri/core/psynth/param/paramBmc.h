// Region computation by bounded model checking: searches for bad parameter
// valuations (SAT-based over the boolean-expression machine, SMT-based over
// the SMT encoding), cardinality layers built from a sorting network, and
// the completeness check.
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

// The searches. Each returns the bad valuations found (a disjunction of
// cubes over the parameters, FALSE for none) with a counterexample of the
// property of length up to the last bound, under the cardinality
// constraint (none for null). Every entry of `blocking` is asserted, and
// each cube found is blocked (its negation appended) unless
// `stop_at_first`, which returns the first cube alone. Parameters are
// frozen: a valuation is the same at every step.
//
// SAT-based, over the property's boolean-expression machine (else the
// environment's): LTL and invariants (as G p), bounds first .. last, all
// loopbacks. Without an incremental SAT solver the search is an error: no
// region can be claimed.
node_ptr param_bmc_incr(TarvoEnv_ptr env, Prop_ptr prop, int monotonicity, int first, int last, Olist_ptr blocking,
                        Olist_ptr params, bool stop_at_first, node_ptr constraint);
// SMT-based by the simple-path encoding, LTL only, bounds 0 .. *last (the
// first bound is not used; *last is left as given).
node_ptr param_trux_sbmc_zigzag_incr(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int monotonicity, int first,
                                     int* last, Olist_ptr blocking, bool stop_at_first, Olist_ptr params,
                                     node_ptr constraint);
// SMT-based by incremental falsification, invariants only, bounds first ..
// last, inside one backtrack point of the encoder.
node_ptr param_trux_bmc_invar(TarvoEnv_ptr env, TruxEnc_ptr enc, Olist_ptr blocking, Prop_ptr prop, int monotonicity,
                              int first, int last, Olist_ptr params, bool stop_at_first, node_ptr constraint);
// True when the property holds on every path from an initial state whose
// parameters lie outside `bad` and satisfy `constraint`: by SMT IC3 with the
// SMT flag (and for machines with infinite domains), otherwise by IC3 on
// AIGs when the boolean model is built, else by BDDs.
bool check_compleness_with_ic3(TarvoEnv_ptr env, node_ptr bad, Prop_ptr prop, node_ptr constraint, bool smt);
