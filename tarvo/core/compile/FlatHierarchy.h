// The flat model: every section of every module instance after
// instantiation, gathered into one record over one symbol table. Besides the
// sections it keeps the flat names of the model's variables, the assignment
// of each variable key (v, init(v), next(v)) and, computed on demand, the
// constraints of INIT, INVAR, TRANS and URGENT that mention each key.
//
// Expressions and list cells are shared nodes never owned by the record;
// the variable set, the three hashes and the pair nodes of the
// key -> (assignment, constraints) map are.
#pragma once

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

#define FLAT_HIERARCHY(x) ((FlatHierarchy_ptr)(x))

FlatHierarchy_ptr FlatHierarchy_create(SymbTable_ptr st);
FlatHierarchy_ptr FlatHierarchy_create_from_members(SymbTable_ptr st, node_ptr init, node_ptr invar,
                                                    node_ptr trans, node_ptr input, node_ptr justice,
                                                    node_ptr compassion);
FlatHierarchy_ptr FlatHierarchy_create_from_members_timed(SymbTable_ptr st, node_ptr init, node_ptr invar,
                                                          node_ptr trans, node_ptr urgent, node_ptr input,
                                                          node_ptr justice, node_ptr compassion);
void FlatHierarchy_destroy(FlatHierarchy_ptr self);
// Shares the expressions; owns copies of the set, the hashes and the pairs.
FlatHierarchy_ptr FlatHierarchy_copy(const FlatHierarchy_ptr self);

TarvoEnv_ptr FlatHierarchy_get_environment(const FlatHierarchy_ptr self);
SymbTable_ptr FlatHierarchy_get_symb_table(const FlatHierarchy_ptr self);
void FlatHierarchy_set_symb_table(FlatHierarchy_ptr self, SymbTable_ptr st);

node_ptr FlatHierarchy_get_init(const FlatHierarchy_ptr self);
void FlatHierarchy_set_init(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_init(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_invar(const FlatHierarchy_ptr self);
void FlatHierarchy_set_invar(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_invar(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_trans(const FlatHierarchy_ptr self);
void FlatHierarchy_set_trans(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_trans(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_urgent(const FlatHierarchy_ptr self);
void FlatHierarchy_set_urgent(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_input(const FlatHierarchy_ptr self);
void FlatHierarchy_set_input(FlatHierarchy_ptr self, node_ptr n);
// One pair (process context, assignments) per process; NULL context: main.
node_ptr FlatHierarchy_get_assign(const FlatHierarchy_ptr self);
void FlatHierarchy_set_assign(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_justice(const FlatHierarchy_ptr self);
void FlatHierarchy_set_justice(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_compassion(const FlatHierarchy_ptr self);
void FlatHierarchy_set_compassion(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_spec(const FlatHierarchy_ptr self);
void FlatHierarchy_set_spec(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_ltlspec(const FlatHierarchy_ptr self);
void FlatHierarchy_set_ltlspec(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_invarspec(const FlatHierarchy_ptr self);
void FlatHierarchy_set_invarspec(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_pslspec(const FlatHierarchy_ptr self);
void FlatHierarchy_set_pslspec(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_compute(const FlatHierarchy_ptr self);
void FlatHierarchy_set_compute(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_preds(const FlatHierarchy_ptr self);
void FlatHierarchy_set_pred(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_pred(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_mirrors(const FlatHierarchy_ptr self);
void FlatHierarchy_set_mirror(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_mirror(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_property_patterns(const FlatHierarchy_ptr self);
void FlatHierarchy_set_property_patterns(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_property_pattern(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_psynth_problems(const FlatHierarchy_ptr self);
void FlatHierarchy_set_psynth_problems(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_psynth_problem(FlatHierarchy_ptr self, node_ptr n);
node_ptr FlatHierarchy_get_kltl_problems(const FlatHierarchy_ptr self);
void FlatHierarchy_set_kltl_problems(FlatHierarchy_ptr self, node_ptr n);
void FlatHierarchy_add_kltl_problem(FlatHierarchy_ptr self, node_ptr n);

// The flat names of the model's variables (owned by the record).
Set_t FlatHierarchy_get_vars(const FlatHierarchy_ptr self);
void FlatHierarchy_add_var(FlatHierarchy_ptr self, node_ptr var);
void FlatHierarchy_remove_var(FlatHierarchy_ptr self, node_ptr var);

hash_ptr FlatHierarchy_get_var_expr_associations(const FlatHierarchy_ptr self);
void FlatHierarchy_set_var_expr_associations(FlatHierarchy_ptr self, hash_ptr h);
void FlatHierarchy_clear_var_expr_associations(FlatHierarchy_ptr self);
hash_ptr FlatHierarchy_get_constants_associations(const FlatHierarchy_ptr self);
void FlatHierarchy_set_constants_associations(FlatHierarchy_ptr self, hash_ptr h);
void FlatHierarchy_clear_constants_associations(FlatHierarchy_ptr self);

// False when the qualified name is already used.
bool FlatHierarchy_add_property_name(FlatHierarchy_ptr self, node_ptr name);

// Assignment of a key v, init(v) or next(v).
void FlatHierarchy_insert_assign(FlatHierarchy_ptr self, node_ptr key, node_ptr rhs);
// Bit-selection keys are a model error.
node_ptr FlatHierarchy_lookup_assign(FlatHierarchy_ptr self, node_ptr key);

void FlatHierarchy_add_constraints(FlatHierarchy_ptr self, node_ptr key, node_ptr e);
// kind: TRANS, INIT, INVAR or URGENT.
void FlatHierarchy_add_constant_constraints(FlatHierarchy_ptr self, node_ptr e, int kind);
void FlatHierarchy_calculate_vars_constraints(FlatHierarchy_ptr self);
node_ptr FlatHierarchy_lookup_constraints(FlatHierarchy_ptr self, node_ptr key);
node_ptr FlatHierarchy_lookup_constant_constraints(FlatHierarchy_ptr self, int kind);

void FlatHierarchy_mergeinto(FlatHierarchy_ptr self, const FlatHierarchy_ptr other);
// Variable keys, each before the keys whose assignment or constraints read
// it. With out_map, the map name -> set of dependent keys is handed over.
NodeList_ptr FlatHierarchy_get_ordered_vars(const FlatHierarchy_ptr self, hash_ptr* out_map);
void FlatHierarchy_self_check(const FlatHierarchy_ptr self);
bool FlatHierarchy_type_check(FlatHierarchy_ptr self);
