// Generators of the propositional problems of bounded model checking.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;

// Tableau of the (negated, NNF) formula at bound k and loopback l AND the
// initialised path of length k.
be_ptr Bmc_Gen_LtlProblem(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
// ((I & V)_0 & V_0) -> P_0
be_ptr Bmc_Gen_InvarBaseStep(const BeFsm_ptr be_fsm, const node_ptr wff);
// (path(0, 1) & P_0) -> P_1
be_ptr Bmc_Gen_InvarInductStep(const BeFsm_ptr be_fsm, const node_ptr wff);
// NOT(base AND step): satisfiable exactly when one of them fails.
be_ptr Bmc_Gen_InvarProblem(const BeFsm_ptr be_fsm, const node_ptr wff);
// (I & V)_0 for i = 0, else V_(i-1) & T_(i-1) & V_i.
be_ptr Bmc_Gen_UnrollingFragment(const BeFsm_ptr be_fsm, const int i);
