// Shared services of simple bounded model checking (SBMC): the package's
// unique id (kept in the environment as id + 2 under "esbmcuid", so that
// extra variables of successive runs never share a name), fresh state
// variables named "<id>_<name>", and the loop selector "#SBMC_LTL_l" of the
// non-incremental check, declared in its own layer "SBMC LOOP var" and
// committed to the boolean, boolean-expression and BDD encodings.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;

void SBmc_Init(TarvoEnv_ptr env);
void SBmc_Quit(TarvoEnv_ptr env);

void sbmc_reset_unique_id(TarvoEnv_ptr env);
void sbmc_increment_unique_id(TarvoEnv_ptr env);
int sbmc_get_unique_id(TarvoEnv_ptr env);

// State indices of the incremental encoding: L = 0, E = 1, step k at k + 2.
inline unsigned sbmc_L_state(void) { return 0; }
inline unsigned sbmc_E_state(void) { return 1; }
inline unsigned sbmc_real_k(unsigned k) { return k + 2; }
inline unsigned sbmc_model_k(unsigned k) { return k - 2; }
// "L", "E" or the step number; a new text freed by the caller.
char* sbmc_real_k_string(const unsigned k_real);

// Declares the boolean state variable "<id>_<name>" in the layer.
node_ptr sbmc_add_new_state_variable(TarvoEnv_ptr env, SymbLayer_ptr layer, const char* name);

void sbmc_add_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm);
void sbmc_remove_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm);
node_ptr sbmc_loop_var_name_get(TarvoEnv_ptr env);
void sbmc_loop_var_name_set(TarvoEnv_ptr env, node_ptr n);

/* --------------------------------------------------- variables, formulas */

#include <cstdio>

#include "tarvo/core/bmc/sbmc/sbmcStructs.h"
#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/SatSolver.h"

typedef struct Prop_TAG* Prop_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct Slist_TAG* Slist_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef void* be_ptr;

// "#LTL_t<counter>" declared with sbmc_add_new_state_variable; the counter
// grows by one.
node_ptr sbmc_1_fresh_state_var(TarvoEnv_ptr env, SymbLayer_ptr layer, unsigned* index);
// n fresh variables in creation order (a new array of name nodes).
array_t* sbmc_n_fresh_state_vars(TarvoEnv_ptr env, SymbLayer_ptr layer, const unsigned n, unsigned* index);
// past_depth + 1 fresh translation variables for the record; the depth-0
// one goes to the front of `pd0`, the deeper ones, in depth order, each to
// the front of `pdx`.
void sbmc_allocate_trans_vars(TarvoEnv_ptr env, sbmc_node_info* info, SymbLayer_ptr layer, lsList pd0, lsList pdx,
                              unsigned* index);
// The variables of a formula, each once (a new list).
lsList sbmc_find_formula_vars(TarvoEnv_ptr env, node_ptr ltlspec);
// Fills the formula's state and input variables and the variables of the
// simple-path constraints.
void sbmc_find_relevant_vars(state_vars_struct_ptr svs, BeFsm_ptr be_fsm, node_ptr bltlspec);
// The negated property with G F of each propositional justice constraint,
// in negation normal form.
node_ptr sbmc_make_boolean_formula(BddEnc_ptr bdd_enc, Prop_ptr ltlprop);

/* -------------------------------------------------------------- printing */

// On `out`, or on the logger when `out` is NULL.
void sbmc_print_node(TarvoEnv_ptr env, FILE* out, const char* prefix, node_ptr node, const char* postfix);
void sbmc_print_node_list(TarvoEnv_ptr env, FILE* out, lsList l);
void sbmc_print_varmap(TarvoEnv_ptr env, FILE* out, node_ptr node, sbmc_node_info* info);
void sbmc_print_Gvarmap(TarvoEnv_ptr env, FILE* out, node_ptr var, node_ptr formula);
void sbmc_print_Fvarmap(TarvoEnv_ptr env, FILE* out, node_ptr var, node_ptr formula);
void sbmc_state_vars_print(state_vars_struct_ptr svs, FILE* out);

/* --------------------------------------------------------- solver wrapper */

// An incremental solver with a permanent and a removable (volatile) group.
struct sbmc_MetaSolver_TAG {
  BeEnc_ptr be_enc;
  bool using_volatile_group;
  SatIncSolver_ptr solver;
  SatClauseGroup permanent_group;
  SatClauseGroup volatile_group;
};
typedef struct sbmc_MetaSolver_TAG sbmc_MetaSolver;

sbmc_MetaSolver* sbmc_MS_create(BeEnc_ptr be_enc);
void sbmc_MS_destroy(sbmc_MetaSolver* ms);
void sbmc_MS_create_volatile_group(sbmc_MetaSolver* ms);
void sbmc_MS_destroy_volatile_group(sbmc_MetaSolver* ms);
void sbmc_MS_switch_to_permanent_group(sbmc_MetaSolver* ms);
void sbmc_MS_switch_to_volatile_group(sbmc_MetaSolver* ms);
void sbmc_MS_goto_permanent_group(sbmc_MetaSolver* ms);
void sbmc_MS_goto_volatile_group(sbmc_MetaSolver* ms);
void sbmc_MS_force_true(sbmc_MetaSolver* ms, be_ptr be_constraint, int cnf_alg);
void sbmc_MS_force_constraint_list(sbmc_MetaSolver* ms, lsList constraints, int cnf_alg);
int sbmc_MS_solve(sbmc_MetaSolver* ms);
int sbmc_MS_solve_assume(sbmc_MetaSolver* ms, Slist_ptr assumptions);
SatIncSolver_ptr sbmc_MS_get_solver(sbmc_MetaSolver* ms);
Slist_ptr sbmc_MS_get_conflicts(sbmc_MetaSolver* ms);
Slist_ptr sbmc_MS_get_model(sbmc_MetaSolver* ms);

/* ------------------------------------------------------- counterexamples */

Trace_ptr Sbmc_Utils_fill_cntexample(BeEnc_ptr be_enc, sbmc_MetaSolver* solver, node_ptr l_var, int k,
                                     Trace_ptr trace);
Trace_ptr Sbmc_Utils_generate_cntexample(BeEnc_ptr be_enc, sbmc_MetaSolver* solver, node_ptr l_var, int k,
                                         const char* trace_name, NodeList_ptr symbols);
Trace_ptr Sbmc_Utils_generate_and_print_cntexample(BeEnc_ptr be_enc, TraceMgr_ptr tm, sbmc_MetaSolver* solver,
                                                   node_ptr l_var, int k, const char* trace_name,
                                                   NodeList_ptr symbols);
