// The checker of one Boolean-abstraction check of a PSL property: the
// formula (under the universal quantifier the negated property), its Boolean
// abstraction over fresh atoms (SAT atoms stand for propositional
// sub-formulas, theory atoms for temporal ones) with the maps between atoms
// and sub-formulas, the symbol-table layer declaring one Boolean state
// variable per atom, CPU-time limits, a timer and statistics over the prime
// implicants.
//
// Life cycle: create -> set_psl_prop [-> set_path_quantifier] ->
// generate_ba -> check (any number of times) -> destroy; check_noba needs
// only the property. Destruction removes the atoms' layer from the
// encodings and the symbol table.
#pragma once

#include <cstdint>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/EnvObject.h"

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct Prop_TAG* Prop_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct DDMgr_TAG* DDMgr_ptr;
struct array_t;
typedef struct Olist_TAG* Olist_ptr;
typedef struct BaPsl_Ba_TAG* BaPsl_Ba_ptr;

struct BaPsl_Ba_Stat {
  BaPsl_Ba_ptr owner;
  int64_t num_prime_implicants;  // -1: not computed yet
  int32_t min_literals;
  float avg_literals;
  int32_t max_literals;
  int32_t min_weight;  // nodes of an implicant's PSL formula
  float avg_weight;
  int32_t max_weight;
};

struct BaPsl_Ba_TAG : EnvObject_TAG {
  Prop_ptr psl_prop;        // not owned
  int path_quantifier;      // 1 universal (formula negates the property), 0 existential
  node_ptr formula;         // CONTEXT(context, body)
  node_ptr ba_formula;      // CONTEXT(context, abstract body)
  Olist_ptr ba_sat_atoms;   // atoms of propositional sub-formulas, creation order
  Olist_ptr ba_theory_atoms;
  hash_ptr ba_map_atom_expr;
  hash_ptr ba_map_expr_atom;
  array_t* ba_prime_implicants;   // lists of literals
  array_t* psl_prime_implicants;  // the same as PSL formulas
  SymbLayer_ptr ba_layer;
  BaPsl_Ba_Stat* stat;            // owned
  SymbTable_ptr symb_table;       // the environment's, not owned
  BoolEnc_ptr bool_enc;
  BddEnc_ptr bdd_enc;
  BeEnc_ptr be_enc;               // null when the environment has none
  DDMgr_ptr dd_manager;
  uint32_t atom_counter;
  uint32_t construction_timeout;
  uint32_t search_timeout;
  double timer_start;
};

BaPsl_Ba_ptr BaPsl_Ba_create(TarvoEnv_ptr env);
void BaPsl_Ba_destroy(BaPsl_Ba_ptr self);
void BaPsl_Ba_set_psl_prop(BaPsl_Ba_ptr self, Prop_ptr prop);
void BaPsl_Ba_set_path_quantifier(BaPsl_Ba_ptr self, int quantifier);

void BaPsl_Ba_reset_timer(BaPsl_Ba_ptr self);
double BaPsl_Ba_get_elapsed_time(BaPsl_Ba_ptr self);
void BaPsl_Ba_set_timeouts(BaPsl_Ba_ptr self, uint32_t construction, uint32_t search);
void BaPsl_Ba_set_construction_timeout(BaPsl_Ba_ptr self, uint32_t seconds);
void BaPsl_Ba_set_search_timeout(BaPsl_Ba_ptr self, uint32_t seconds);
void BaPsl_Ba_activate_construction_timeout(BaPsl_Ba_ptr self);
void BaPsl_Ba_activate_search_timeout(BaPsl_Ba_ptr self);
void BaPsl_Ba_reset_timeout(BaPsl_Ba_ptr self);

node_ptr BaPsl_Ba_get_ba_formula(BaPsl_Ba_ptr self);
Olist_ptr BaPsl_Ba_get_ba_sat_atoms(BaPsl_Ba_ptr self);
Olist_ptr BaPsl_Ba_get_ba_theory_atoms(BaPsl_Ba_ptr self);
hash_ptr BaPsl_Ba_get_ba_map_atom_expr(BaPsl_Ba_ptr self);
hash_ptr BaPsl_Ba_get_ba_map_expr_atom(BaPsl_Ba_ptr self);
array_t* BaPsl_Ba_get_ba_prime_implicants(BaPsl_Ba_ptr self);
array_t* BaPsl_Ba_get_psl_prime_implicants(BaPsl_Ba_ptr self);
void BaPsl_Ba_print_stat(BaPsl_Ba_ptr self);

// Nodes of f: kind 0 counts a shared node once, kind 1 counts a node met
// again as 1, kind 2 counts it in full every time.
int bapsl_node_count(TarvoEnv_ptr env, node_ptr f, int kind);

/* ------------------------------------------------------ the abstraction */

void BaPsl_Ba_generate_ba(BaPsl_Ba_ptr self);
node_ptr bapsl_ba_generate_ba_recur(BaPsl_Ba_ptr self, node_ptr f);
node_ptr bapsl_ba_replace_expr_with_atom(BaPsl_Ba_ptr self, node_ptr f, Olist_ptr atoms, int kind);
bool bapsl_ba_is_primitive_const(BaPsl_Ba_ptr self, node_ptr f);
// The (atom, value) pairs (COLON nodes in a cons list) of an implicant over
// the variables of the named layers.
node_ptr bapsl_ba_convert_pi_bdd_to_listpairs(BaPsl_Ba_ptr self, array_t* layer_names, bdd_handle pi);
node_ptr bapsl_ba_convert_pi_listpairs_to_pslnode(BaPsl_Ba_ptr self, node_ptr pairs, bool feedback);
// The model variables the formula mentions (a new set).
void* bapsl_ba_get_vars_pi(BaPsl_Ba_ptr self, node_ptr f);

/* -------------------------------------------------------- fair states */

// The tableau module of a PSL formula, numbered n.
node_ptr bapsl_sugar_psl2smv(TarvoEnv_ptr env, unsigned n, node_ptr f, bool date07, bool separated, bool l_flag,
                             bool autlib);
node_ptr bapsl_sugar_psl2smv_t_nol(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_autlib_t_nol(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_not_l(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_autlib_not_l(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_not_nol(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_autlib_not_nol(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_monolithic(SymbTable_ptr st, unsigned n, node_ptr f);
node_ptr bapsl_sugar_psl2smv_autlib_monolithic(SymbTable_ptr st, unsigned n, node_ptr f);

// Both write into *s the states (over the model's and the atoms' variables)
// from which a fair path satisfies f. Results: 0 decided, 1 undecided within
// the bound (*s null), 2 the bounded search failed.
int bapsl_ba_compute_fair_states_pi_bdds(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool date07, bool separated,
                                         bool l_flag, bool autlib);
int bapsl_ba_compute_fair_states_pi_sat(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool add_atoms, node_ptr pairs,
                                        bool assume, bool date07, bool separated, bool l_flag, bool autlib, int k);

/* -------------------------------------------------------------- search */

// 1 when the checker's formula has a fair path, 0 when it has none.
int BaPsl_Ba_check(BaPsl_Ba_ptr self, bool use_bdd, bool feedback, bool date07, bool separated, bool l_flag,
                   bool autlib);
int BaPsl_Ba_check_noba(BaPsl_Ba_ptr self, bool use_bdd, bool date07, bool separated, bool l_flag, bool autlib);
