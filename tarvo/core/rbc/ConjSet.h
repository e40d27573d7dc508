// A set of variable assignments learned from the top-level conjuncts of a
// formula (x := e), kept in the order of first assignment. Flattening closes
// the assignments under each other (cycles are cut where the walk meets a
// variable already being flattened) and yields one substitution array over
// all variables of the manager, used to substitute the variables away and to
// conjoin the equalities back.
#pragma once

#include <cstdio>

#include "tarvo/core/rbc/rbc.h"

typedef struct ConjSet_TAG* ConjSet_ptr;

ConjSet_ptr ConjSet_create(Rbc_Manager_t* rbcm);
ConjSet_ptr ConjSet_copy(const ConjSet_ptr self);
void ConjSet_destroy(ConjSet_ptr self);

// Adds var := expr (var a positive variable handle). When var is assigned
// already, the expression with fewer dependencies stays (the new one on a tie).
void ConjSet_add_var_assign(ConjSet_ptr self, RbcNode var, RbcNode expr);
// Adds every assignment of `other`, in its order, with the same rule.
void ConjSet_inherit_from(ConjSet_ptr self, ConjSet_ptr other);
// Builds the flattened expressions and the substitution array.
void ConjSet_flattenize(ConjSet_ptr self);
// f with every variable replaced by its flattened expression.
RbcNode ConjSet_substitute(ConjSet_ptr self, RbcNode f);
// f conjoined with var <-> expr for every assignment, in order.
RbcNode ConjSet_conjoin(ConjSet_ptr self, RbcNode f);
void ConjSet_print(const ConjSet_ptr self, FILE* file);
