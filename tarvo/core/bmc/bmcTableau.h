// LTL tableaux for bounded model checking: the propositional encoding of a
// formula in negation normal form over a path of bound k, finite or looping
// back to a state l < k, together with the loop conditions and the fairness
// of the loop. Composite sub-results are memoised by (formula, time, k, l)
// in the symbol table's handled hash "btlh".
//
// Each LTL tableau resets the loop vector of the environment to k slots and
// stores in slot i the part of the tableau that belongs to loop i.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct st_table* hash_ptr;

// The whole tableau at bound k with loopback l (absolute, or the no- and
// all-loopbacks codes), fairness and loop conditions included.
be_ptr Bmc_Tableau_GetLtlTableau(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
be_ptr Bmc_Tableau_GetNoLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k);
be_ptr Bmc_Tableau_GetSingleLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
be_ptr Bmc_Tableau_GetAllLoops(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l);
be_ptr Bmc_Tableau_GetAllLoopsDepth1(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k);
// AND over the state variables v of (v_l <-> v_k).
be_ptr Bmc_Tableau_GetLoopCondition(const BeEnc_ptr be_enc, const int k, const int l);

bool isPureFuture(const node_ptr pltl_wff);
// Future encoding of the formula at time t.
be_ptr BmcInt_Tableau_GetAtTime(const BeEnc_ptr be_enc, const node_ptr ltl_wff, const int time, const int k,
                                const int l);
hash_ptr Bmc_Tableau_get_handled_hash(SymbTable_ptr symb_table, const char* hash_str);

// Past-capable encoding at time 0; conjunction over all times of the
// loop-at-0 lasso.
be_ptr Bmc_TableauPLTL_GetTableau(const BeEnc_ptr be_enc, const node_ptr pltl_wff, const int k, const int l);
be_ptr Bmc_TableauPLTL_GetAllTimeTableau(const BeEnc_ptr be_enc, const node_ptr pltl_wff, const int k);
// Past depth of a formula.
int tau(const node_ptr pltl_wff);
// Checks a leaf of a tableau formula before its variable is read: an array
// element must be a declared boolean variable, and the operand of a
// negation a declared symbol. A failure is an internal error (the formula
// was not booleanised as the encodings expect).
void Bmc_Tableau_check_leaf(const BeEnc_ptr be_enc, const node_ptr leaf);
