// The AIGER-to-SMV converter: an AIGER structure becomes a flat boolean
// model in a symbol layer "model" (one boolean input per AIGER input, one
// boolean state variable per latch, one define per AND gate and per
// property literal), a flat hierarchy with the latches' initial and next
// values, the invariant constraints (a TRANS condition over the current
// state and inputs, and part of every bad-state condition), the fairness
// constraints, and INVARSPEC and LTLSPEC properties named after the AIGER
// properties. An optional recognition
// undoes the SMV-to-AIG encoding (initialised latch, next inputs, validity
// latch) and rebuilds INIT and TRANS from it.
#pragma once

#include <cstddef>
#include <cstdio>

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct aiger aiger;

typedef struct Aig2Smv_TAG* Aig2Smv_ptr;

// The environment key of the converter of a model read from AIGER.
#define AIG2SMV_ENV_KEY "_aig2smv_"

// Takes ownership of `aig`.
Aig2Smv_ptr Aig2Smv_create(SymbTable_ptr st, aiger* aig);
void Aig2Smv_destroy(Aig2Smv_ptr self);

void Aig2Smv_use_monitor_vars_recognition(Aig2Smv_ptr self, bool flag);
void Aig2Smv_use_relational_representation(Aig2Smv_ptr self, bool flag);

// The expression of a literal: FALSE, TRUE, a symbol or its negation.
node_ptr Aig2Smv_get_symbol(Aig2Smv_ptr self, unsigned lit);
SymbTable_ptr Aig2Smv_get_symbol_table(Aig2Smv_ptr self);
node_ptr Aig2Smv_get_init(Aig2Smv_ptr self);
node_ptr Aig2Smv_get_trans(Aig2Smv_ptr self);
node_ptr Aig2Smv_get_outputs(Aig2Smv_ptr self);
int Aig2Smv_outputs_num(Aig2Smv_ptr self);
bool Aig2Smv_is_sequential(Aig2Smv_ptr self);
// The expression with its defines replaced (memoised).
node_ptr Aig2Smv_expand_defines(Aig2Smv_ptr self, node_ptr expr);
FlatHierarchy_ptr Aig2Smv_build_flat_hierarchy(Aig2Smv_ptr self);
aiger* Aig2Smv_get_aiger(Aig2Smv_ptr self);
