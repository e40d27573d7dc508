// BDD model checking of CTL, COMPUTE, invariant and AG-only properties over
// a property's BDD machine, the explanation of CTL results as witness paths,
// and the conversion of witness paths (lists of state and input BDDs) into
// traces.
//
// A witness path is a cons list of referenced BDDs alternating a state and
// the input leading to the next state. While a path is built its newest
// state is at the head; consumers reverse it into path order
// [s0, i1, s1, ...]. The list owns its BDDs.
#pragma once

#include "tarvo/core/prob/prop/Prop.h"

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct OStream_TAG* OStream_ptr;
typedef struct TraceVarFrame_TAG* TraceVarFrame_ptr;
typedef TraceVarFrame_ptr TraceIter;

// Registers the checkers of this package with the property verification
// (CTL, AG-only, invariants, COMPUTE).
void Mc_init(TarvoEnv_ptr env);

/* ------------------------------------------------------------ checking */
void Mc_CheckCTLSpec(TarvoEnv_ptr env, Prop_ptr prop);
void Mc_CheckCompute(TarvoEnv_ptr env, Prop_ptr prop);
void Mc_CheckAGOnlySpec(TarvoEnv_ptr env, Prop_ptr prop);
int Mc_check_psl_property(TarvoEnv_ptr env, Prop_ptr prop);
int Mc_check_psl_spec(TarvoEnv_ptr env, int index);

// Invariant strategies: 0 forward, 1 backward, 2 forward-backward, 3 bdd-bmc.
void Mc_CheckInvar(TarvoEnv_ptr env, Prop_ptr prop);
void Mc_CheckInvar_With_Strategy(TarvoEnv_ptr env, Prop_ptr prop, int strategy, Trace_ptr* out, bool silent);
void Mc_CheckInvar_With_Strategy_And_Symbols(TarvoEnv_ptr env, Prop_ptr prop, int strategy, Trace_ptr* out,
                                             bool silent, NodeList_ptr symbols);
int Mc_CheckInvarSilently(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr* out);
// Conjoins the initial states and the state and input constraints of `fsm`
// to those of `m`: the machine of a rewritten property, built from the
// scalar machines, keeps a narrowing of the original property's BDD machine.
void Mc_narrow_like(BddFsm_ptr m, BddFsm_ptr fsm);

struct McCheckInvarOpts {
  int strategy;
  int fb_heuristic;
  int bddbmc_heuristic;
  int bddbmc_threshold;
  int bmc_length;
};
void McCheckInvarOpts_init(McCheckInvarOpts* self, TarvoEnv_ptr env);
void McCheckInvarOpts_init_invalid(McCheckInvarOpts* self);
bool McCheckInvarOpts_is_valid(const McCheckInvarOpts* self);
int Mc_check_invar(TarvoEnv_ptr env, Prop_ptr prop, const McCheckInvarOpts* options);

void print_spec(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format);
void print_compute(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format);
void print_invar(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format);

/* ---------------------------------------------------------- evaluation */
// The states satisfying a CTL formula (new reference); TRUE for NULL.
bdd_handle eval_ctl_spec(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr formula, node_ptr context);
// A COMPUTE distance: >= 0, -1 infinity, -2 undefined.
int eval_compute(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr formula, node_ptr context);
// A CONS list of the same shape whose leaves are BDD nodes.
node_ptr eval_formula_list(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr list, node_ptr context);
void free_formula_list(DDMgr_ptr dd, node_ptr list);

/* --------------------------------------------------------- explanation */
node_ptr explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, node_ptr formula, node_ptr context);
node_ptr ex_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f);
node_ptr eu_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f, bdd_handle g);
node_ptr eu_si_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f, bdd_handle g_si,
                       bdd_handle restrict_to);
node_ptr eg_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle g);
node_ptr ebu_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f, bdd_handle g, int inf, int sup);
node_ptr ebg_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle g, int inf, int sup);
// Narrows the head to the states of formula; null when none is left.
node_ptr explain_eval(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, node_ptr formula, node_ptr context);
// Explains both conjuncts from copies of the head and keeps one extension.
node_ptr explain_and(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, node_ptr and_node, node_ptr context);
// Stops with an internal error when state (within the reachable states,
// when they are used) is empty, after printing it.
void mc_explain_debug_check_not_empty_state(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle state, const char* name);
// Releases the BDDs of a witness path and its cells.
void Mc_free_witness_path(DDMgr_ptr dd, node_ptr path);

/* -------------------------------------------------------------- traces */
// `list` in path order (oldest first); NULL for a NULL list.
Trace_ptr Mc_create_trace_from_bdd_state_input_list(BddEnc_ptr enc, NodeList_ptr symbols, const char* desc,
                                                    int type, node_ptr list);
Trace_ptr Mc_fill_trace_from_bdd_state_input_list(BddEnc_ptr enc, Trace_ptr trace, node_ptr list);
void Mc_trace_step_put_state_from_bdd(Trace_ptr trace, TraceIter step, BddEnc_ptr enc, bdd_handle bdd);
void Mc_trace_step_put_input_from_bdd(Trace_ptr trace, TraceIter step, BddEnc_ptr enc, bdd_handle bdd);
