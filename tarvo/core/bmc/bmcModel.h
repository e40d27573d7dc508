// The model side of a bounded model checking problem: initial condition,
// invariant and transition relation of a boolean-expression machine placed
// at time steps, unrolled paths and the fairness of a lasso. Timed copies
// are memoised by the encoding, so these may be asked for every step of
// every bound.
#pragma once

typedef void* be_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;

// (I & V) at time 0, at time i; V at t; T at t (steps t and t+1).
be_ptr Bmc_Model_GetInit0(const BeFsm_ptr be_fsm);
be_ptr Bmc_Model_GetInitI(const BeFsm_ptr be_fsm, const int i);
be_ptr Bmc_Model_GetInvarAtTime(const BeFsm_ptr be_fsm, const int time);
be_ptr Bmc_Model_GetTransAtTime(const BeFsm_ptr be_fsm, const int time);
// AND over t = j..k-1 of (T & V & next(V)) at t; true when j = k.
be_ptr Bmc_Model_GetUnrolling(const BeFsm_ptr be_fsm, const int j, const int k);
be_ptr Bmc_Model_GetPathNoInit(const BeFsm_ptr be_fsm, const int k);
be_ptr Bmc_Model_GetPathWithInit(const BeFsm_ptr be_fsm, const int k);
// V_0 for i = 0, else T_(i-1) & V_i & P_(i-1) (P untimed).
be_ptr Bmc_Model_Invar_Dual_forward_unrolling(const BeFsm_ptr be_fsm, const be_ptr invarspec, int i);
// True without justice constraints; false for a finite path; otherwise each
// constraint holds at some step l..k-1 of the loop.
be_ptr Bmc_Model_GetFairness(const BeFsm_ptr be_fsm, const int k, const int l);
