// What the checker walkers share inside the package: the state of one rule
// application and the printer of operand descriptions in messages.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"

// One expression being typed by a walker: operands are typed in the same
// context through the walker (or its master), every violation is reported
// on the memo key.
struct CheckerRule {
  CheckerBase_ptr self;
  TypeChecker_ptr tc;
  TarvoEnv_ptr env;
  node_ptr expr;
  node_ptr context;
  node_ptr key;

  SymbType_ptr type(node_ptr e) const;
  SymbType_ptr boolean() const;
  SymbType_ptr integer() const;
  SymbType_ptr error() const;
  // Records the type under the key.
  SymbType_ptr done(SymbType_ptr t) const;
  // Reports a violation (on `on`, by default the key): the error type when
  // it is an error, else the fallback (the error type without one).
  SymbType_ptr violation(TypeViolationKind kind, SymbType_ptr fallback = nullptr, node_ptr on = nullptr) const;
  // bc: the backward-compatible kind when every present type is boolean,
  // an enumeration or integer, else the mandatory kind.
  static TypeViolationKind bc(SymbType_ptr a, SymbType_ptr b = nullptr, SymbType_ptr c = nullptr);
};

// Prints the parts of a violation message; types are asked of the
// checker in the violation's context.
struct CheckerMessage {
  CheckerBase_ptr self;
  TypeChecker_ptr tc;
  FILE* out;
  node_ptr context;

  void text(const char* s) const { fputs(s, out); }
  void node(node_ptr e) const { type_checker_print_node(tc, out, e); }
  void type(node_ptr e) const { checker_base_print_type(self, out, e, context); }
  // The types of the operands: "t1", "t1 and t2", "t1, t2 and t3"...
  void types(std::initializer_list<node_ptr> operands) const;
  // The error header, then `before`, the expression and `after`; true.
  bool error_about(node_ptr e, const char* before, const char* after) const;
};

// The message of a violation by `self` on `*expr`, which may come in its
// context (CONTEXT(context, expression)): the context is kept for typing
// the operands and `*expr` becomes the inner expression.
CheckerMessage checker_message(CheckerBase_ptr self, node_ptr* expr);

// Splits a violation's expression, which may come in its context
// (CONTEXT(context, expression)), and starts the message of an operand
// mismatch (kinds 3, 4 and 5): false when nothing is to be printed (a
// warning while warnings are off); otherwise the header and "illegal " or
// "potentially incorrect " are printed and `is_error` is set.
node_ptr checker_split_context(node_ptr expr, node_ptr* context);
bool checker_start_operand_message(TypeChecker_ptr tc, TypeViolationKind kind, node_ptr expr, bool* is_error);
