// LTL formulas over a component's symbols as tableau constraints: fresh
// "__ZELK_" variables declared in a named layer of the given symbol table,
// and the INIT, TRANS, INVAR and fairness constraints whose runs are exactly
// the runs that satisfy the formula.
#pragma once

#include "tarvo/core/utils/node.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;

// Layer class the tableau layers join.
#define ZELK_ARTIFACTS_CLASS "Artifacts Class"

// A new flat hierarchy (owned by the caller) holding the tableau's
// constraints; its symbols are declared in layer `layer_name` of `st`
// (created on demand; the caller removes it when done).
FlatHierarchy_ptr ZelkLtl2Smv_ltl2smv(TarvoEnv_ptr env, SymbTable_ptr st, const char* layer_name,
                                      node_ptr formula, node_ptr context);
