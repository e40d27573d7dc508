// Localisation of a module hierarchy: from a hierarchy and a set of
// flattened variable names, a new hierarchy with the same instance
// structure that keeps only what those variables need (their declarations,
// the assignments, constraints, fairness conditions and properties that
// mention them, the defines and parameters these use, and the variables
// these depend on, transitively or not). The source hierarchy is not
// changed; the caller owns the new tree (`HrcNode_destroy_recur`).
#pragma once

#include <cstdio>

#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/Set.h"

// The names are the variables of a variable-order file read from `in` (the
// input stream when null).
HrcNode_ptr Hrc_localize_hierarchy_with_vars_file(TarvoEnv_ptr env, HrcNode_ptr top, FILE* in, bool transitive);

// `names`: flattened names of variables, defines or module instances (an
// instance stands for everything declared in it and below it; an array
// element for its whole array).
HrcNode_ptr hrc_localize_localize_hierarchy(HrcNode_ptr top, Set_t names, bool transitive);

// Test driver over the environment's hierarchy. Mode 0: flat hierarchy,
// expression-level machine, symbol-table population and flattened dump
// (to `path`, or the error stream when null), each step reported. Mode 1:
// every non-empty subset of the model's variables localised transitively
// and built into an expression-level machine. Returns 0, or 1 when a step
// fails.
int Hrc_Localize_test_hrc_localization(TarvoEnv_ptr env, int mode, const char* path);
