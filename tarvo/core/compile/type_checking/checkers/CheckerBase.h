// Base of every checker walker registered in a TypeChecker: a node walker
// for one range of node types (never NULL nodes) with three operations of
// its own, overridden by the subclasses:
//   viol_handler   prints a violation's message, answers whether it is an error
//   check_expr     computes, memoises and returns an expression's type
//   print_operator prints the operator name used in messages
// The base versions are pure: calling one is an internal error.
//
// Class tree: CheckerBase -> CheckerCore -> CheckerStatement, and
// CheckerBase -> CheckerPsl. Extension packages derive from these and call
// the base operations directly for what they do not handle themselves.
#pragma once

#include <cstdio>

#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/NodeWalker.h"

typedef struct CheckerBase_TAG* CheckerBase_ptr;

typedef bool (*CheckerBase_viol_handler_fn)(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
typedef SymbType_ptr (*CheckerBase_check_expr_fn)(CheckerBase_ptr self, node_ptr expr, node_ptr context);
typedef void (*CheckerBase_print_operator_fn)(CheckerBase_ptr self, FILE* out, node_ptr expr);

// The master of a registered checker is the TypeChecker that holds it.
struct CheckerBase_TAG : NodeWalker_TAG {
  CheckerBase_viol_handler_fn viol_handler;
  CheckerBase_check_expr_fn check_expr;
  CheckerBase_print_operator_fn print_operator;
};

#define CHECKER_BASE(x) ((CheckerBase_ptr)(x))

CheckerBase_ptr CheckerBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num);
void checker_base_init(CheckerBase_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void checker_base_deinit(CheckerBase_ptr self);
void checker_base_finalize(Object_ptr object, void* arg);
Object_ptr checker_base_copy(const Object_ptr object);
void checker_base_copy_aux(const CheckerBase_ptr self, CheckerBase_ptr copy);

// How the type checker's dispatch enters a walker.
SymbType_ptr CheckerBase_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool checker_base_manage_violation(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void checker_base_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);
// Prints the expression's type (asked of the master) with the wff printer.
void checker_base_print_type(CheckerBase_ptr self, FILE* out, node_ptr expr, node_ptr context);

// The checker that holds the walker.
TypeChecker_ptr checker_base_get_type_checker(const CheckerBase_ptr self);
// Types an operand: with this walker's own check_expr when its range holds
// the operand's node type, else through the master.
SymbType_ptr checker_base_throw_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
