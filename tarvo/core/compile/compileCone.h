// Variable dependencies of formulas and the cone of influence of variables
// over a flat model.
//
// Dependencies follow defines and parameters; results are memoised in the
// symbol table (emptied whenever a symbol is removed), so each define body
// is analysed once per filter. Cones are memoised per variable for the life
// of the symbol table.
#pragma once

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;

// What a dependency set may hold (bits).
enum {
  VFT_CURRENT = 1,    // current-state variables
  VFT_NEXT = 2,       // state variables under next
  VFT_INPUT = 4,
  VFT_FROZEN = 8,
  VFT_DEFINE = 16,    // names of the defines expanded on the way
  VFT_FUNCTION = 32,
  VFT_CONSTANTS = 64,
  VFT_CNIF = 15,      // the four variable kinds
  VFT_ALL_DEFINE = 47 // variables and functions
};
typedef int DependencyFilter;

// Current, next, input and frozen variables of a formula (a new set).
Set_t Formula_GetDependencies(const SymbTable_ptr st, node_ptr formula, node_ptr context);
// With a filter; with preserve_time, a kept variable read under next is
// returned as next(v) and one read at time t as v@t.
Set_t Formula_GetDependenciesByType(const SymbTable_ptr st, node_ptr formula, node_ptr context,
                                    DependencyFilter filter, bool preserve_time);
Set_t Formulae_GetDependencies(const SymbTable_ptr st, node_ptr f1, node_ptr f2, node_ptr f3);
Set_t Formulae_GetDependenciesByType(const SymbTable_ptr st, node_ptr f1, node_ptr f2, node_ptr f3,
                                     DependencyFilter filter, bool preserve_time);
// Declares a node type of an extension language whose dependencies are
// those of its children (for example a derivative over its variable).
void Formula_dependency_add_operand_type(int type);
// Declares the node-type range [first, first + count) of an extension
// language and the name of its dependency walker: a code of the range that
// is not an operand type is reported as an undefined connective of that
// walker ("\n<walker>: Reached undefined connective (<code>)\n" on the error
// stream, then the error manager's exit with status 1).
void Formula_dependency_add_range(int first, int count, const char* walker);
// The constants (numbers, symbolic constants) a formula mentions, through
// defines and parameters.
Set_t Formula_GetConstants(const SymbTable_ptr st, node_ptr formula, node_ptr context);

// The memo hashes of the cone by key: "cc0h" (one-step dependencies),
// "ccch" (complete cones), "cccoh" (constants of formulas) and "ccdh"
// (dependency sets); any other key is an impossible case.
hash_ptr compile_cone_get_handled_hash(SymbTable_ptr st, const char* key);

// The variables with their complete cones (a new set; `vars` is kept).
Set_t ComputeCOI(const SymbTable_ptr st, FlatHierarchy_ptr fh, Set_t vars);
// The variables of `expr` and everything reachable from them in at most
// `steps` dependency steps (-1: the complete cone). `reached`, when given,
// tells whether the last step found nothing new.
Set_t ComputeCOIFixpoint(const SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr expr, int steps,
                         bool* reached);

// Package start and end of the dependency analysis in an environment.
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
void DependencyPkg_init(TarvoEnv_ptr env);
void DependencyPkg_quit(TarvoEnv_ptr env);
