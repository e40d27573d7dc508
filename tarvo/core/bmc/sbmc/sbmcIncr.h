// Incremental SBMC of past LTL: one incremental solver for all bounds. Each
// subformula gets translation variables per past depth (for temporal
// operators and the operands of X, Y and Z) at every position: L (the loop
// target, state index 0), E (the last step, index 1) and step i (index
// i + 2), which are also the times of the variables in the encoding. The
// permanent clauses grow by one step per bound; the constraints tying E to
// the current last step live in a removable group. A completeness check
// (no simple path of the current length) can prove the property.
//
//   set up layer "LTL translation vars" -> init, base -> for k = 0..:
//     step constraints of k (permanent) -> [simple paths, solve: UNSAT = proved]
//     -> removable group: LastState_k, E = k -> solve: SAT = counterexample
//     -> drop the group
//
// Every builder walks the subformulas operands first (the right operand
// before the left one), each once; that order numbers the fresh variables.
// The constraint builders return new lists of be_handles (the caller
// destroys the list, not its elements).
#pragma once

#include "tarvo/core/bmc/sbmc/sbmcStructs.h"

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct Prop_TAG* Prop_ptr;
struct BmcCheckResult;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

/* ---------------------------------------------------------------- encoding */

// One record per subformula: past depth (0 without virtual unrolling),
// translation variables (temporal operators, the operands of X, Y and Z, or
// every subformula when `force_state_vars` is set), and the auxiliary F/G
// variables of the operands of F, U, G and R. Variables are declared in
// `layer` and put at the front of the three lists.
hash_ptr sbmc_init_LTL_info(TarvoEnv_ptr env, SymbLayer_ptr layer, node_ptr ltl_formula, lsList state_vars_pd0,
                            lsList state_vars_pdx, lsList state_vars_aux, bool force_state_vars,
                            bool do_virtual_unrolling);
// Fills the translation vector of every subformula at state index `i_real`;
// input atoms are masked at the last state when `LastState_var` is given.
void sbmc_init_state_vector(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const hash_ptr info_map,
                            const unsigned i_real, const node_ptr LastState_var, const be_ptr be_LoopExists);
// TRUE & (x1[a] <-> x1[b]) & ... in list order.
be_ptr sbmc_equal_vectors_formula(const BeEnc_ptr be_enc, lsList vars, const unsigned i_real,
                                  const unsigned j_real);
// Defines InLoop_i (FALSE at step 0, InLoop_{i-1} | l_i after) in the array
// and returns the constraint InLoop_{i-1} => !l_i (NULL at step 0).
be_ptr sbmc_build_InLoop_i(const BeEnc_ptr be_enc, const state_vars_struct_ptr state_vars, array_t* InLoop_array,
                           const unsigned i_model);
// The k constraints that step k differs from each earlier step.
lsList sbmc_SimplePaths(const BeEnc_ptr be_enc, const state_vars_struct_ptr state_vars, array_t* InLoop_array,
                        const unsigned k);

/* ---------------------------------------------------- operator constraints */

lsList sbmc_unroll_base(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const hash_ptr info_map,
                        const be_ptr be_LoopExists, const bool do_optimization);
// Step constraints of the steps previous_k + 1 (0 when negative) .. new_k.
lsList sbmc_unroll_invariant(const BeEnc_ptr be_enc, const node_ptr bltlspec, const int previous_k, const int new_k,
                             const state_vars_struct_ptr state_vars, array_t* InLoop_array, const hash_ptr info_map,
                             const be_ptr be_LoopExists, const bool opt_do_optimization);
lsList sbmc_unroll_invariant_f(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const unsigned i_model,
                               const hash_ptr info_map, const be_ptr InLoop_i, const be_ptr l_i,
                               const be_ptr LastState_i, const be_ptr LoopExists, const bool do_optimization);
lsList sbmc_unroll_invariant_p(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const unsigned i_model,
                               const hash_ptr info_map, const be_ptr InLoop_i, const be_ptr l_i,
                               const bool do_optimization);
// l_{k+1} <-> FALSE, s_E = s_k, LoopExists <-> InLoop_k, then the
// subformulas' constraints of bound k.
lsList sbmc_dependent(const BeEnc_ptr be_enc, const node_ptr bltlspec, const unsigned k,
                      const state_vars_struct_ptr state_vars, array_t* InLoop_array, const be_ptr be_LoopExists,
                      const hash_ptr info_map);
lsList sbmc_formula_dependent(const BeEnc_ptr be_enc, const node_ptr bltlspec, const unsigned k_model,
                              const hash_ptr info_map);

/* ------------------------------------------------------------------ drivers */

// Creates the layer "LTL translation vars" (class "Artifacts Class") with
// the loop, LoopExists, SimplePath and LastState variables and the
// translation variables of the formula, commits it to the encodings and
// returns the information map.
hash_ptr sbmc_bmc_inc_setup_layer(TarvoEnv_ptr env, const BeFsm_ptr be_fsm, const BddEnc_ptr bdd_enc,
                                  const state_vars_struct_ptr state_vars, const node_ptr ltl_formula,
                                  const bool do_virtual_unrolling, node_ptr* sp_var_out);
// Frees the map (when given) and removes the layer.
void sbmc_bmc_inc_shutdown_layer(const BeFsm_ptr be_fsm, const BddEnc_ptr bdd_enc, hash_ptr info_map);

// LTL by incremental SBMC, with the optional completeness check that can
// prove the property. 0 when the run ended (or the property was already
// decided), 1 without an incremental solver.
int Sbmc_zigzag_incr(TarvoEnv_ptr env, Prop_ptr prop, int max_k, bool do_virtual_unrolling,
                     bool do_completeness_check);
// The same under assumptions at step 0 (an Slist of variable names or NOT
// names; NULL for none). When the completeness check proves the property,
// `*conflict` receives a new Slist (the caller's) of the assumptions the
// proof rests on; otherwise it is left alone.
int Sbmc_zigzag_incr_assume(TarvoEnv_ptr env, Prop_ptr prop, int max_k, bool do_virtual_unrolling,
                            bool do_completeness_check, Slist_ptr assumptions, Slist_ptr* conflict);

// The same search on a given machine and formula, answered in `res` and
// printing nothing but the trace's loop line. `neg_ltl_nnf`: the negated
// property in negation normal form; `justice`: booleanised justice
// constraints, the propositional ones conjoined as G F j. The trace (when
// `res->trace_symbols` is set) has steps 0..k and its loop marked. 0 when
// the run took place, 1 without an incremental solver of that name.
int Bmc_Check_SbmcInc(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf, node_ptr justice,
                      int max_k, bool virtual_unrolling, bool completeness, const char* solver_name,
                      BmcCheckResult* res);
int Bmc_Check_SbmcIncAssume(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf,
                            node_ptr justice, int max_k, bool virtual_unrolling, bool completeness,
                            const char* solver_name, Slist_ptr assumptions, Slist_ptr* conflict,
                            BmcCheckResult* res);
