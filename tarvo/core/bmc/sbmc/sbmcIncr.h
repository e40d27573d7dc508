// Incremental SBMC of past LTL: one incremental solver for all bounds. Each
// subformula gets translation variables per past depth (for temporal
// operators) at every position: L (the loop target, state index 0), E (the
// last step, index 1) and step i (index i + 2), which are also the times of
// the variables in the encoding. The permanent clauses grow by one step per
// bound; the constraints tying E to the current last step live in a
// removable group. A completeness check (no simple path of the current
// length) can prove the property.
//
//   set up layer "LTL translation vars" -> init, base -> for k = 0..:
//     step constraints of k (permanent) -> [simple paths, solve: UNSAT = proved]
//     -> removable group: LastState_k, E = k -> solve: SAT = counterexample
//     -> drop the group
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
struct BmcCheckResult;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

// `neg_ltl_nnf`: the negated property in negation normal form (past
// operators allowed); `justice`: booleanised justice constraints, the
// propositional ones conjoined as G F j. The trace of a counterexample has
// steps 0..k and its loop marked. 0 when the run took place, 1 without an
// incremental solver.
int Bmc_Check_SbmcInc(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf, node_ptr justice,
                      int max_k, bool virtual_unrolling, bool completeness, const char* solver_name,
                      BmcCheckResult* res);
// The same under assumptions: `assumptions` holds variable names or NOT
// names, assumed at step 0 in every bound's search and in the completeness
// check (which then guards its simple-path constraints by a variable it
// assumes too). When the check proves the property, `*conflict` receives a
// new list (the caller's) of the assumptions the proof rests on, as names or
// NOT names; otherwise it is not written.
int Bmc_Check_SbmcIncAssume(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf,
                            node_ptr justice, int max_k, bool virtual_unrolling, bool completeness,
                            const char* solver_name, Slist_ptr assumptions, Slist_ptr* conflict,
                            BmcCheckResult* res);
