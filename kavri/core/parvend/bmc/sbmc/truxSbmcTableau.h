// Constraint generators of the simple-path SMT encoding of LTL with past
// operators. Each returns a new node list of boolean expressions over timed
// variables (time indexes L = 0, E = 1, path step i at i + 2) and asserts
// nothing; the per-node passes prepend (newest first), the bound-dependent
// and simple-path generators append. The InLoop array is the run's: entry i
// is the expression "path step i lies inside the loop", null until built.
#pragma once

#include <vector>

#include "kavri/core/parvend/bmc/sbmc/truxSbmcUtils.h"

typedef std::vector<node_ptr> trux_sbmc_inloop_array;

// TRUE AND, for each variable of the list, v at a IFF / EQUAL v at b.
node_ptr trux_sbmc_equal_vectors_formula(TruxEnc_ptr enc, NodeList_ptr vars, unsigned a, unsigned b);
// Sets InLoop_i (InLoop_0 = FALSE, InLoop_i = InLoop_{i-1} OR l_i) and
// returns InLoop_{i-1} IMPLIES NOT l_i for i > 0, null for i = 0.
node_ptr trux_sbmc_build_InLoop_i(TruxEnc_ptr enc, trux_sbmc_state_vars_ptr vars, trux_sbmc_inloop_array* inloop,
                                  int i);
// Path step i differs from every earlier step j (in the system state, loop
// membership or translation variables): i constraints, j = 0 .. i-1.
NodeList_ptr trux_sbmc_SimplePaths(TruxEnc_ptr enc, trux_sbmc_state_vars_ptr vars, trux_sbmc_inloop_array* inloop,
                                   int i);
// Constraints on the end and loop states, made once.
NodeList_ptr trux_sbmc_unroll_base(TruxEnc_ptr enc, node_ptr formula, trux_sbmc_info_map_ptr map,
                                   node_ptr loop_exists, bool opt);
// Future and past constraints of the steps prev + 1 (0 when prev < 0) .. k.
NodeList_ptr trux_sbmc_unroll_invariant(TruxEnc_ptr enc, node_ptr formula, int prev, int k,
                                        trux_sbmc_state_vars_ptr vars, trux_sbmc_inloop_array* inloop,
                                        trux_sbmc_info_map_ptr map, node_ptr loop_exists, bool opt);
NodeList_ptr trux_sbmc_unroll_invariant_f(TruxEnc_ptr enc, node_ptr formula, unsigned i, trux_sbmc_info_map_ptr map,
                                          node_ptr il, node_ptr l_i, node_ptr last_state_i, node_ptr loop_exists,
                                          bool opt);
NodeList_ptr trux_sbmc_unroll_invariant_p(TruxEnc_ptr enc, node_ptr formula, unsigned i, trux_sbmc_info_map_ptr map,
                                          node_ptr il, node_ptr l_i, bool opt);
// The propositional-only variant of the per-step future constraints.
NodeList_ptr trux_sbmc_unroll_invariant_propositional(TruxEnc_ptr enc, node_ptr formula, unsigned i,
                                                      trux_sbmc_info_map_ptr map, node_ptr il, node_ptr l_i, bool opt);
// The constraints of bound k only: no loop selector after k, E a copy of
// step k, LoopExists iff step k is in the loop, and the formula's own.
NodeList_ptr trux_sbmc_dependent(TruxEnc_ptr enc, node_ptr formula, int k, trux_sbmc_state_vars_ptr vars,
                                 trux_sbmc_inloop_array* inloop, node_ptr loop_exists, trux_sbmc_info_map_ptr map);
NodeList_ptr trux_sbmc_formula_dependent(TruxEnc_ptr enc, node_ptr formula, int k, trux_sbmc_info_map_ptr map);
