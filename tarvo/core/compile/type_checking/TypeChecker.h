// The type checker of a symbol table: the type of an expression over the
// table's symbols. Returned types are the environment's memory-shared
// instances (symb_table.h), so they compare by pointer; results are
// memoised per expression.
#pragma once

#include "tarvo/core/compile/symb_table/SymbTable.h"

TypeChecker_ptr TypeChecker_create(SymbTable_ptr table);
// A checker for `table` with the same configuration and an empty memo.
TypeChecker_ptr TypeChecker_copy(const TypeChecker_ptr self, SymbTable_ptr table);
void TypeChecker_destroy(TypeChecker_ptr self);
SymbTable_ptr TypeChecker_get_symb_table(const TypeChecker_ptr self);

// The type of the expression read in `context` (NULL for the main context).
// An expression that cannot be typed gets the error type.
SymbType_ptr TypeChecker_get_expression_type(TypeChecker_ptr self, node_ptr expr, node_ptr context);
bool TypeChecker_is_expression_type_checked(TypeChecker_ptr self, node_ptr expr, node_ptr context);
// True when the expression is NULL or its type is not the error type.
bool TypeChecker_is_expression_wellformed(TypeChecker_ptr self, node_ptr expr, node_ptr context);
