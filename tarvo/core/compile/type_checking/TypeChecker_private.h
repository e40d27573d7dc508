// What the checker walkers and the type-in-expression finders use of the
// type checker: its record, the dispatch of operands, the memo and the
// violation messages of the checker itself.
#pragma once

#include <cstdio>

#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/OAHash.h"

// The master walker of the checker walkers, plus the memo. All fields are
// owned by the checker but `owner_table`.
struct TypeChecker_TAG : MasterNodeWalker_TAG {
  // 0: memoising on; every disable adds 1, every enable takes 1 (not below
  // 0); each top-level check sets it back to 0.
  int memoizing_counter;
  SymbTable_ptr owner_table;
  // Memo key (the expression, or CONTEXT(context, expression)) -> SymbType.
  // Values are shared types or types owned by the symbol table.
  OAHash_ptr expr2type;
  // True when the memo is known to be empty: clearing is skipped.
  bool memo_is_clean;
  MasterNodeWalker_ptr type_in_expr_walkers;

  NodeMgr_ptr nodes;  // the environment's node manager, for memo keys

  // Defines whose bodies are being typed: a define met again inside its own
  // body is a circular definition, reported instead of recursing forever.
  OAHash_ptr defines_in_progress;
  // Nesting depth of the core rules being applied: past a threshold,
  // operator chains are typed bottom-up (see CheckerCore).
  int core_depth;
};

#define TYPE_CHECKER(x) ((TypeChecker_ptr)(x))

// The dispatch of one operand, with clocks allowed: the first registered
// walker whose range holds the node checks it; without one the error type
// (and, at verbose level above 0, a warning) is the answer.
SymbType_ptr type_checker_check_expression(TypeChecker_ptr self, node_ptr expr, node_ptr context);

// A statement, specification or constraint wrapper checked at top level
// (no context): the memo counter is reset, a memo hit answers, and a
// failure empties the memo.
bool type_checker_check_top_level(TypeChecker_ptr self, node_ptr spec, bool clocks_allowed);

// The memo key of an expression in a context.
node_ptr type_checker_memo_key(TypeChecker_ptr self, node_ptr expr, node_ptr context);
// NULL when absent or while memoising is off.
SymbType_ptr tc_lookup_expr_type(TypeChecker_ptr self, node_ptr key);
// Records the entry (when memoising is on) and returns the type.
SymbType_ptr tc_set_expression_type(TypeChecker_ptr self, node_ptr key, SymbType_ptr type);
void type_checker_enable_memoizing(TypeChecker_ptr self, bool enable);
bool type_checker_is_memoizing_enabled(const TypeChecker_ptr self);

// The message header: "\nTYPE ERROR " or "\nTYPE WARNING ", the file, the
// expression's line when known, then " : ".
void type_checker_print_error_message(TypeChecker_ptr self, node_ptr expr, bool is_error);
// The messages of the checker's own checks (kinds 7, 9, 10 and 17).
bool type_checker_viol_handler(TypeChecker_ptr self, TypeViolationKind kind, node_ptr expr);
MasterNodeWalker_ptr type_checker_get_type_in_expr_walkers(const TypeChecker_ptr self);

// The type a resolved, defined symbol gives an identifier read in
// `context`: the pure symbolic enumeration for a constant, the type of the
// actual for a parameter, of the body (in its own context) for a define or
// an array define, the declared type (shared) for a variable or a variable
// array, the function type for a function. A define met again while its
// own body is being typed is reported as a circular definition.
SymbType_ptr type_checker_type_of_symbol(TypeChecker_ptr self, ResolveSymbol_ptr resolved, node_ptr context);

// Reports every value of an enumeration's value list that occurs more than
// once (kind 10, on CONS(name, values)); false at the first report that is
// an error.
bool type_checker_check_enum_values(TypeChecker_ptr self, node_ptr values, node_ptr name);

/* ------------------------------------------- helpers shared by the walkers */

// Whether a violation of that kind is an error under the current options,
// and whether it is printed at all.
bool type_checker_violation_is_error(TypeChecker_ptr self, TypeViolationKind kind);
bool type_checker_violation_is_printed(TypeChecker_ptr self, TypeViolationKind kind);
// The error stream, flushed after the output stream so that messages keep
// their order.
FILE* type_checker_err_file(TypeChecker_ptr self);
// Prints the expression with the wff printer (or the s-expression printer).
void type_checker_print_node(TypeChecker_ptr self, FILE* out, node_ptr expr);
void type_checker_print_sexp(TypeChecker_ptr self, FILE* out, node_ptr expr);
