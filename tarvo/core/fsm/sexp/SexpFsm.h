// The expression-level machine: initial condition, invariant, transition
// relation, input and urgent constraints, justice and compassion lists over
// the variables and defines of one symbol table, plus, per variable, the
// triple (init, invar, next) of the constraints that the model gives it
// alone. Built from a flat hierarchy; every conjunct enters each section
// once. Copies share the per-variable triples through a shared counter; a
// synchronous product makes the changed machine leave the family.
//
// BoolSexpFsm is the same machine with every section booleanised through a
// BDD encoding (words become words of bits, scalars become bits).
#pragma once

#include "tarvo/core/utils/Object.h"

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Set_TAG* Set_t;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;

// The constraints of one variable alone (all three never null).
struct VarFsm {
  node_ptr init;
  node_ptr invar;
  node_ptr next;
};

typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;

struct SexpFsm_TAG : Object_TAG {
  SymbTable_ptr symb_table;
  FlatHierarchy_ptr hierarchy;  // own copy; its sections are the machine's
  Set_t vars;                   // own copy; its order is the iteration order
  NodeList_ptr symbols_list;    // built on first request
  struct SexpFsmVarTable* var_fsm_table;  // variable -> triple; triples shared by the family
  VarFsm* constant_var_fsm;     // own
  int* shared_count;            // shared by a machine and all its copies
  bool inline_enabled;
  bool is_boolean;
};

struct BoolSexpFsm_TAG : SexpFsm_TAG {
  BddEnc_ptr enc;
  SymbLayer_ptr det_layer;
};

#define SEXP_FSM(x) ((SexpFsm_ptr)(x))
#define BOOL_SEXP_FSM(x) ((BoolSexpFsm_ptr)(x))

SexpFsm_ptr SexpFsm_create(const FlatHierarchy_ptr hierarchy, const Set_t vars);
SexpFsm_ptr SexpFsm_copy(const SexpFsm_ptr self);
typedef struct MasterCompilePredicateNormaliser_TAG* MasterCompilePredicateNormaliser_ptr;
// A copy whose init, invar, trans, input, justice and compassion are
// predicate-normalised; the per-variable triples are kept as they are.
SexpFsm_ptr SexpFsm_create_predicate_normalised_copy(const SexpFsm_ptr self,
                                                     MasterCompilePredicateNormaliser_ptr normaliser);
void SexpFsm_destroy(SexpFsm_ptr self);

bool SexpFsm_is_boolean(const SexpFsm_ptr self);
SymbTable_ptr SexpFsm_get_symb_table(const SexpFsm_ptr self);
FlatHierarchy_ptr SexpFsm_get_hierarchy(const SexpFsm_ptr self);
Set_t SexpFsm_get_vars(const SexpFsm_ptr self);
node_ptr SexpFsm_get_init(const SexpFsm_ptr self);
node_ptr SexpFsm_get_invar(const SexpFsm_ptr self);
node_ptr SexpFsm_get_trans(const SexpFsm_ptr self);
node_ptr SexpFsm_get_input(const SexpFsm_ptr self);
node_ptr SexpFsm_get_urgent(const SexpFsm_ptr self);
node_ptr SexpFsm_get_justice(const SexpFsm_ptr self);
node_ptr SexpFsm_get_compassion(const SexpFsm_ptr self);
// For a name that is not a variable of the machine: null.
node_ptr SexpFsm_get_var_init(const SexpFsm_ptr self, node_ptr var_name);
node_ptr SexpFsm_get_var_invar(const SexpFsm_ptr self, node_ptr var_name);
node_ptr SexpFsm_get_var_trans(const SexpFsm_ptr self, node_ptr var_name);
node_ptr SexpFsm_get_var_input(const SexpFsm_ptr self, node_ptr var_name);
NodeList_ptr SexpFsm_get_vars_list(const SexpFsm_ptr self);
NodeList_ptr SexpFsm_get_symbols_list(const SexpFsm_ptr self);
bool SexpFsm_is_syntactically_universal(const SexpFsm_ptr self);
void SexpFsm_apply_synchronous_product(SexpFsm_ptr self, const SexpFsm_ptr other);
void SexpFsm_self_check(const SexpFsm_ptr self);

// Protected: for subclasses.
void sexp_fsm_init(SexpFsm_ptr self, const FlatHierarchy_ptr hierarchy, const Set_t vars);
void sexp_fsm_deinit(SexpFsm_ptr self);
void sexp_fsm_copy_aux(const SexpFsm_ptr self, SexpFsm_ptr copy);

BoolSexpFsm_ptr BoolSexpFsm_create(const FlatHierarchy_ptr hierarchy, const Set_t vars, BddEnc_ptr enc,
                                   SymbLayer_ptr det_layer);
BoolSexpFsm_ptr BoolSexpFsm_create_from_scalar_fsm(const SexpFsm_ptr scalar_fsm, BddEnc_ptr enc,
                                                   SymbLayer_ptr det_layer);
BoolSexpFsm_ptr BoolSexpFsm_copy(const BoolSexpFsm_ptr self);
void BoolSexpFsm_destroy(BoolSexpFsm_ptr self);
BoolEnc_ptr BoolSexpFsm_get_bool_enc(const BoolSexpFsm_ptr self);

void bool_sexp_fsm_init(BoolSexpFsm_ptr self, const FlatHierarchy_ptr hierarchy, const Set_t vars,
                        BddEnc_ptr enc, SymbLayer_ptr det_layer);
void bool_sexp_fsm_deinit(BoolSexpFsm_ptr self);
void bool_sexp_fsm_copy_aux(const BoolSexpFsm_ptr self, BoolSexpFsm_ptr copy);
