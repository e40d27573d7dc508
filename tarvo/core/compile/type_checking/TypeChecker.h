// The type checker of a symbol table: the SymbType of any expression,
// statement or property of the model read in a module context, the checks
// of declared types, of the constraint sections of a flat model and of
// properties. Violations are printed on the error stream ("TYPE ERROR" /
// "TYPE WARNING") and turn the result into the error type or false; they
// never abort by themselves.
//
// The checker is a master walker: expressions are handed to the first
// registered checker walker whose node-type range holds them (core
// expressions, statements, PSL; other packages add or replace walkers).
// Types are the environment's memory-shared instances (symb_table.h), so
// they compare by pointer. Results are memoised per (context, expression);
// the memo is emptied after every top-level check that fails and whenever
// a symbol of the table is declared again.
#pragma once

#include "tarvo/core/compile/symb_table/SymbTable.h"

// Kinds of type-system violations. Kinds 4 and 10 are errors unless the
// option backward_compatibility is set (then warnings, printed only when
// type_checking_warning_on is set); kind 5 is never an error; every other
// kind always is.
enum TypeViolationKind {
  TC_VIOLATION_UNDEF_IDENTIFIER = 1,
  TC_VIOLATION_AMBIGUOUS_IDENTIFIER = 2,
  TC_VIOLATION_TYPE_MANDATORY = 3,
  TC_VIOLATION_TYPE_BACK_COMP = 4,
  TC_VIOLATION_TYPE_WARNING = 5,
  TC_VIOLATION_OUT_OF_WORD_WIDTH = 6,
  TC_VIOLATION_INCORRECT_WORD_WIDTH = 7,
  TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH = 8,
  TC_VIOLATION_OUT_OF_WORDARRAY_WIDTH = 9,
  TC_VIOLATION_DUPLICATE_CONSTANTS = 10,
  TC_VIOLATION_ATTIME_NESTED = 11,
  TC_VIOLATION_ATTIME_NUM_REQ = 12,
  TC_VIOLATION_PARAMS_NUM_ERROR = 13,
  TC_VIOLATION_PARAMS_TYPE_ERROR = 14,
  TC_VIOLATION_EXPECTED_CONSTANT = 15,
  TC_VIOLATION_INVALID_RANGE = 16,
  TC_VIOLATION_CLOCK_NOT_ALLOWED = 17,
};

// Property kinds as the property database codes them.
enum TypeCheckerPropType {
  TC_PROP_NO_TYPE = 101,
  TC_PROP_CTL = 102,
  TC_PROP_LTL = 103,
  TC_PROP_PSL = 104,
  TC_PROP_INVAR = 105,
  TC_PROP_COMPUTE = 106,
};

/* ------------------------------------------------------------ life cycle */

// An empty checker (no walkers) over `table`, with the redeclare trigger
// registered on the table.
TypeChecker_ptr TypeChecker_create(SymbTable_ptr table);
// The checker every symbol table gets: the core, statement and PSL checker
// walkers and the core type-in-expression finder.
TypeChecker_ptr TypeChecker_create_with_default_checkers(SymbTable_ptr table);
// A checker for `table` with copies of every walker and an empty memo.
TypeChecker_ptr TypeChecker_copy(const TypeChecker_ptr self, SymbTable_ptr table);
void TypeChecker_destroy(TypeChecker_ptr self);
SymbTable_ptr TypeChecker_get_symb_table(const TypeChecker_ptr self);

/* ---------------------------------------------------------- entry points */

// True for NULL and for an expression whose type is not the error type.
bool TypeChecker_is_expression_wellformed(TypeChecker_ptr self, node_ptr expr, node_ptr context);
// The type of the expression read in `context` (NULL: the main context);
// the error type when it is ill typed.
SymbType_ptr TypeChecker_get_expression_type(TypeChecker_ptr self, node_ptr expr, node_ptr context);
// Whether the memo holds the expression's type (false while memoising is off).
bool TypeChecker_is_expression_type_checked(TypeChecker_ptr self, node_ptr expr, node_ptr context);
// A statement or property node, checked without context.
bool TypeChecker_is_specification_wellformed(TypeChecker_ptr self, node_ptr spec);
// A property formula of the given kind (TypeCheckerPropType): wrapped in
// its specification node (SPEC, LTLSPEC, PSLSPEC, INVARSPEC or COMPUTE)
// and checked. The property database calls this with the type and formula
// of its properties.
bool TypeChecker_check_property_formula(TypeChecker_ptr self, int prop_type, node_ptr formula);
// A property of the database: its formula checked as a specification of
// the property's kind.
typedef struct Prop_TAG* Prop_ptr;
bool TypeChecker_check_property(TypeChecker_ptr self, Prop_ptr prop);
// The constraint sections of a flat model. Every leaf is checked even after
// a failure; the result is the conjunction. `assign` is the list of the
// processes' assignment trees (not the process/assignment pairs).
bool TypeChecker_check_constraints(TypeChecker_ptr self, node_ptr init, node_ptr trans, node_ptr invar,
                                   node_ptr assign, node_ptr urgent, node_ptr justice, node_ptr compassion);
// The declared type of `name`: duplicate enumeration constants, word and
// word-array widths in 1..2147483647.
bool TypeChecker_is_type_wellformed(TypeChecker_ptr self, SymbType_ptr type, node_ptr name);
// The variable types of a layer, then (only when they are all fine) its
// defines and array defines.
bool TypeChecker_check_layer(TypeChecker_ptr self, SymbLayer_ptr layer);
// Every layer of the table, in order, up to the first that fails.
bool TypeChecker_check_symb_table(TypeChecker_ptr self);
// The first subexpression (pre-order) whose type equals `type`, or NULL.
node_ptr TypeChecker_find_type_in_expr(TypeChecker_ptr self, node_ptr expr, node_ptr context, SymbType_ptr type);
