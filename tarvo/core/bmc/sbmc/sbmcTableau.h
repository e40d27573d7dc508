// The SBMC tableau of past LTL: one problem per bound with a loop selector
// variable l_t per step (l_t: state t equals state k, the successor of k is
// t + 1) instead of one
// problem per loop, past operators read over the loop unrolled up to the
// formula's past depth. The loop selector must exist (sbmc_add_loop_variable).
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;

// Initialised path of k steps AND the tableau for loopback l.
be_ptr Bmc_Gen_SBMCProblem(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
be_ptr Bmc_SBMCTableau_GetNoLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k);
be_ptr Bmc_SBMCTableau_GetAllLoops(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
be_ptr Bmc_SBMCTableau_GetSingleLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
// AND over the state variables (loop selector included) of v_l <-> v_k.
be_ptr Bmc_SBMCTableau_GetLoopCondition(const BeEnc_ptr be_enc, const int k, const int l);
be_ptr BmcInt_SBMCTableau_GetAtTime(const BeEnc_ptr be_enc, const node_ptr ltl_wff, const int time, const int k,
                                    const int l);
// Past depth of a formula in negation normal form.
int bmc_past_depth(const node_ptr ltl_wff);
