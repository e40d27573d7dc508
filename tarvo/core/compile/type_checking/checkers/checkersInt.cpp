// Shared pieces of the checker walkers.
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"

#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/symbols.h"

// Shorthands for typing rules: operands are typed in the rule's own context, and done records the
// result under the rule's key, so a rule normally ends with it.
SymbType_ptr CheckerRule::type(node_ptr e) const { return checker_base_throw_check_expr(self, e, context); }
SymbType_ptr CheckerRule::boolean() const { return SymbTablePkg_boolean_type(env); }
SymbType_ptr CheckerRule::integer() const { return SymbTablePkg_integer_type(env); }
SymbType_ptr CheckerRule::error() const { return SymbTablePkg_error_type(env); }
SymbType_ptr CheckerRule::done(SymbType_ptr t) const { return tc_set_expression_type(tc, key, t); }

// Reports on the given node, or on the rule's key when there is none. Without a fallback the
// result is the error type even if the violation is only a warning.
SymbType_ptr CheckerRule::violation(TypeViolationKind kind, SymbType_ptr fallback, node_ptr on) const
{
  const bool is_error = checker_base_manage_violation(self, kind, on != nullptr ? on : key);
  return is_error || fallback == nullptr ? error() : fallback;
}

// One operand that is not back-compatible makes the violation mandatory; null second and third
// operands are ignored.
TypeViolationKind CheckerRule::bc(SymbType_ptr a, SymbType_ptr b, SymbType_ptr c)
{
  const bool back = SymbType_is_back_comp(a) && (b == nullptr || SymbType_is_back_comp(b)) &&
                    (c == nullptr || SymbType_is_back_comp(c));
  return back ? TC_VIOLATION_TYPE_BACK_COMP : TC_VIOLATION_TYPE_MANDATORY;
}

// Three operands print as "A, B and C": at index 1 the separator is a comma, at index 2, where 2 +
// 1 equals the size, it is " and ".
void CheckerMessage::types(std::initializer_list<node_ptr> operands) const
{
  size_t i = 0;
  for (node_ptr x : operands) {
    if (i > 0) text(i + 1 == operands.size() ? " and " : ", ");
    type(x);
    ++i;
  }
}

// The constant true lets a violation handler return this call directly as its error verdict.
bool CheckerMessage::error_about(node_ptr e, const char* before, const char* after) const
{
  type_checker_print_error_message(tc, e, true);
  text(before);
  node(e);
  text(after);
  return true;
}

// Replaces the caller's expression with the unwrapped one and keeps the context in the message.
CheckerMessage checker_message(CheckerBase_ptr self, node_ptr* expr)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr context = nullptr;
  *expr = checker_split_context(*expr, &context);
  return CheckerMessage{self, tc, type_checker_err_file(tc), context};
}

// Peels a single CONTEXT layer; a null or bare expression comes back unchanged with a null
// context.
node_ptr checker_split_context(node_ptr expr, node_ptr* context)
{
  *context = nullptr;
  if (expr == nullptr || node_get_type(expr) != CONTEXT) return expr;
  *context = car(expr);
  return cdr(expr);
}

// On false, is_error is left untouched, so callers must initialize it.
bool checker_start_operand_message(TypeChecker_ptr tc, TypeViolationKind kind, node_ptr expr, bool* is_error)
{
  if (!type_checker_violation_is_printed(tc, kind)) return false;
  *is_error = type_checker_violation_is_error(tc, kind);
  type_checker_print_error_message(tc, expr, *is_error);
  fputs(*is_error ? "illegal " : "potentially incorrect ", type_checker_err_file(tc));
  return true;
}
