// Incremental simple-path SMT bounded model checking of LTL with past
// operators. One solver context for the whole run: the initial state, the
// transitions, the state vectors and the per-step encoding are asserted
// once; the constraints of the current bound k live in a backtrack point.
// A satisfiable check at bound k is a counterexample of k + 1 states (a
// finite path, or a lasso when a loop selector is true); with the
// completeness check, the absence of a simple path of length k proves the
// property.
//
//   Unchecked --set up layer, base--> bound 0, 1, ...:
//     step constraints (permanent) -> [simple paths, solve: UNSAT = True]
//     -> push: LastState_k, bound-dependent -> solve: SAT = False + trace
//     -> pop -> next bound, or stop at the maximum bound (status unchanged)
//   -> layer shut down
#pragma once

#include "kavri/core/parvend/bmc/sbmc/truxSbmcUtils.h"

typedef struct Trace_TAG* Trace_ptr;

// A new encoder over the environment's BDD encoding and a run under a
// recovery point; 1 when an error ended it.
int Parvend_sbmc_check_zigzag_inc(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int compute_past_depth,
                                  int completeness_check);
// Each property of the list in turn; the first non-zero result, else 0.
int Parvend_sbmc_check_props_zigzag_inc(TarvoEnv_ptr env, NodeList_ptr props, int max_k, int compute_past_depth,
                                        int completeness_check);
// The run on the caller's encoder; 0.
int Trux_Sbmc_zigzag_incr(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int max_k, bool compute_past_depth,
                          bool completeness_check);
// A search that runs inside the simple-path encoding in place of the
// verdict: `at_bound` is called at each bound k, inside the bound's
// backtrack point and after its constraints (the bound's last state is at
// solver step `step`), and returns true to end the run. No verdict or bound
// line of the falsification is printed. With the completeness check,
// `before_proof` (when given) adds its own constraints after the bound's
// simple-path constraints and before the attempt to prove the property;
// a proof prints its bound line and verdict, sets the property's status to
// True and ends the run.
struct TruxSbmcBoundSearch {
  bool (*at_bound)(TruxEnc_ptr enc, int k, int step, void* data);
  void* data;
  void (*before_proof)(TruxEnc_ptr enc, int k, int step, void* data) = nullptr;
};
// The run of Trux_Sbmc_zigzag_incr on the caller's encoder, bounds 0 ..
// max_k, with the search at each bound; 0.
int Trux_Sbmc_zigzag_search(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int max_k,
                            const TruxSbmcBoundSearch& search, bool compute_past_depth = false,
                            bool completeness_check = false);
[[noreturn]] void Trux_Sbmc_zigzag_incr_assume(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int max_k,
                                               bool compute_past_depth, bool completeness_check);

trux_sbmc_info_map_ptr Trux_Sbmc_inc_setup_layer(SexpFsm_ptr fsm, TruxEnc_ptr enc, const char* layer_name,
                                                 trux_sbmc_state_vars_ptr vars, node_ptr formula,
                                                 bool compute_past_depth, bool completeness_check,
                                                 bool force_translation, node_ptr* simple_path_var,
                                                 trux_sbmc_info_map_ptr* map);
void Trux_Sbmc_inc_shutdown_layer(SexpFsm_ptr fsm, TruxEnc_ptr enc, const char* layer_name,
                                  trux_sbmc_info_map_ptr* map);

// The counterexample of bound k from the solver's model: registered with
// the trace manager and printed by its default plug-in.
Trace_ptr Trux_Sbmc_Utils_generate_and_print_cntexample(TruxEnc_ptr enc, NodeList_ptr symbols, node_ptr l_var, int k,
                                                        const char* label);
// Steps 0 .. k of the model (inputs of time t at step t + 1), the loop
// marked where the loop selector is true; the trace is frozen.
Trace_ptr Trux_Sbmc_Utils_fill_cntexample(TruxEnc_ptr enc, node_ptr l_var, int k, Trace_ptr trace);
