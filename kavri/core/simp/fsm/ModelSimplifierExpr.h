// Expression-level model simplifier. Learns facts the model guarantees
// (invariants v = e that hold in every state, equivalences that hold in
// every initial state or every transition) and builds an equivalent model
// in which every variable with an invariant is a DEFINE and the learned
// facts are substituted into assignments, constraints and specifications.
// INIT and TRANS equivalences are conjoined back as explicit constraints,
// so nothing is lost.
//
// Calling order: create; settings; prepare (or prepare_with_invarspec);
// assumptions and properties; simplify_model; then write, build the FSM or
// simplify expressions; clean; destroy.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"

struct node;
typedef struct node* node_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FsmBuilder_TAG* FsmBuilder_ptr;
typedef struct SexpInliner_TAG* SexpInliner_ptr;
typedef struct Prop_TAG* Prop_ptr;

struct ModelSimplifierExpr_TAG {
  bool prepared;
  SexpFsm_ptr source_fsm;                   // not owned
  FlatHierarchy_ptr source_hierarchy;       // not owned
  SymbTable_ptr source_symb_table;          // not owned
  FlatHierarchy_ptr simplified_hierarchy;   // owned, null before the pass
  SymbTable_ptr simplified_symb_table;      // handed to the user, never destroyed here
  FsmBuilder_ptr fsm_builder;               // not owned
  SexpInliner_ptr inliner;                  // invariants and TRANS equivalences over inputs
  SexpInliner_ptr init_inliner;             // invariants and INIT equivalences
  SexpInliner_ptr trans_inliner;            // invariants and TRANS equivalences
  hash_ptr simplified_props;                // Prop -> the specification node built for it
  hash_ptr learned;                         // removed variable -> its fact (var, expr)
  hash_ptr forced_equivalences;             // accepted INIT/TRANS equivalence lhs -> 1
  Olist_ptr init_equivalences;              // newest first
  Olist_ptr trans_equivalences;             // newest first
  hash_ptr assign_cache;                    // assignment -> simplified assignment
  Set_t defines;                            // DEFINEs declared in the simplified table
  Set_t properties;                         // Props to carry into the simplified model
  bool defines_enabled;
  bool defines_inlining;
  bool property_rewriting;
  // Keys of `learned` in first-insertion order, so that the DEFINEs of the
  // removed variables come out in a stable order.
  Olist_ptr learned_order;
};
typedef struct ModelSimplifierExpr_TAG* ModelSimplifierExpr_ptr;

ModelSimplifierExpr_ptr ModelSimplifierExpr_create(SexpFsm_ptr fsm);
void ModelSimplifierExpr_destroy(ModelSimplifierExpr_ptr self);

void ModelSimplifierExpr_prepare(ModelSimplifierExpr_ptr self);
// Proved invariant specifications of the property database are learned
// first.
void ModelSimplifierExpr_prepare_with_invarspec(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_add_assumption(ModelSimplifierExpr_ptr self, node_ptr expr);
void ModelSimplifierExpr_add_property(ModelSimplifierExpr_ptr self, Prop_ptr prop);

void ModelSimplifierExpr_enable_defines(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_disable_defines(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_enable_defines_inlining(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_disable_defines_inlining(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_enable_property_rewriting(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_disable_property_rewriting(ModelSimplifierExpr_ptr self);

// Flattens `expr` (a CONTEXT node gives its context), normalises it and
// substitutes the facts of the general inliner.
node_ptr ModelSimplifierExpr_simplify_expression(ModelSimplifierExpr_ptr self, node_ptr expr, bool* changed);

// The simplification pass: fills the simplified table, hierarchy,
// `simplified_props` and `defines`.
void ModelSimplifierExpr_simplify_model(ModelSimplifierExpr_ptr self);
// create, prepare, simplify, build the FSM, clean, destroy; the returned
// FSM keeps the simplified table, which its user destroys with it.
SexpFsm_ptr ModelSimplifierExpr_SimplifyModel(SexpFsm_ptr fsm);

void ModelSimplifierExpr_clean(ModelSimplifierExpr_ptr self);
void ModelSimplifierExpr_write_simplified_model(ModelSimplifierExpr_ptr self, FILE* out);
SexpFsm_ptr ModelSimplifierExpr_build_simplified_fsm(ModelSimplifierExpr_ptr self);
FlatHierarchy_ptr ModelSimplifierExpr_get_simplified_hierarchy(ModelSimplifierExpr_ptr self);
SymbTable_ptr ModelSimplifierExpr_get_simplified_symbol_table(ModelSimplifierExpr_ptr self);
hash_ptr ModelSimplifierExpr_get_invariants(ModelSimplifierExpr_ptr self);
