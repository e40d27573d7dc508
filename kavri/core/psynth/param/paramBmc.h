// Region computation by bounded model checking: searches for bad parameter
// valuations (SAT-based over the boolean-expression machine, SMT-based over
// the SMT encoding), cardinality layers built from a sorting network, and
// the completeness check.
#pragma once

#include "kavri/core/psynth/psynth.h"

typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct st_table* hash_ptr;

node_ptr param_compute_region_bmc_ltl(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool smt,
                                      ParamConfig config);
node_ptr param_compute_region_bmc_klive_ltl(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound, bool smt,
                                            ParamConfig config);

// The same with the completeness check on the SAT side (IC3 on AIGs for
// an invariant).
node_ptr param_compute_region_bmc_ic3_invar(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr params, int bound,
                                            ParamConfig config);

// Element i (from 1) is true exactly when at least i inputs are.
Olist_ptr sorting_network(TarvoEnv_ptr env, Olist_ptr inputs);
// The cardinality constraint of a layer as an expression over the
// parameters (Algorithms of the layered computation).
node_ptr get_cardinality_expr(TarvoEnv_ptr env, int count, bool at_most, int monotonicity, Olist_ptr params,
                              Olist_ptr sorted);
// A new machine whose only constraint is that invariant (INIT and TRANS
// TRUE), over the variables it reads.
SexpFsm_ptr get_cardinality_sexp(TarvoEnv_ptr env, int count, bool at_most, int monotonicity, Olist_ptr params,
                                 Olist_ptr sorted);
// Appends to `list` (a new list when null) every outermost sub-expression
// of `expr` of the node type, leaves and atoms left out; returns the list.
Olist_ptr get_sub_formulas(TarvoEnv_ptr env, node_ptr expr, Olist_ptr list, int type);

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
// first bound is not used). In record mode the search ends 10 bounds after
// its last solution and *last is that bound; else *last is left as given.
// A nonzero loop option has the encoding compute past depths. With the
// completeness flag each bound first tries to prove that no valuation
// outside the blocked ones violates the property (simple paths, the
// constraint and the blocking list); a proof makes the property True and
// ends the search.
node_ptr param_trux_sbmc_zigzag_incr(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int monotonicity, int first,
                                     int* last, int loop, bool completeness, Olist_ptr blocking, bool stop_at_first,
                                     bool record, Olist_ptr params, node_ptr constraint);
// SMT-based by incremental falsification, invariants only, bounds first ..
// last, inside one backtrack point of the encoder.
node_ptr param_trux_bmc_invar(TarvoEnv_ptr env, TruxEnc_ptr enc, Olist_ptr blocking, Prop_ptr prop, int monotonicity,
                              int first, int last, Olist_ptr params, bool stop_at_first, node_ptr constraint);
// True when the property holds on every path from an initial state whose
// parameters lie outside `bad` and satisfy `constraint`: by SMT IC3 with the
// SMT flag (and for machines with infinite domains), otherwise by IC3 on
// AIGs when the boolean model is built, else by BDDs.
bool check_compleness_with_ic3(TarvoEnv_ptr env, node_ptr bad, Prop_ptr prop, node_ptr constraint, bool smt);

// A new table from each term of the encoder's current model to its value,
// both as untimed expressions (printed at verbose level above 1).
hash_ptr TruxEnc_model_get_map(TarvoEnv_ptr env, TruxEnc_ptr enc);
// Puts a stream manager whose output and error streams are the null
// device in the environment; 1 when neither can be opened, else 0. The
// caller keeps the previous manager and puts it back.
int suppress_output(TarvoEnv_ptr env);
// The expression with every negation and every variable that is not a
// parameter replaced by TRUE, conjunctions member by member.
node_ptr get_param_solution_int(TarvoEnv_ptr env, node_ptr expr, Olist_ptr params);
// The region, by IC3 on AIGs ("paramic3"), of the invariant property on its
// machine restricted to the valuations outside `bad`; null when none was
// computed.
node_ptr get_region_with_ic3(TarvoEnv_ptr env, node_ptr bad, Prop_ptr prop, Olist_ptr params, ParamConfig config);
