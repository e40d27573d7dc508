/*
 * Evaluates an expression by recursion, combining the operands' results and asking the caller's
 * function for the value of any node type without a case of its own. A failure in an evaluated
 * operand is passed straight up, before the operator is applied.
 */
#include "bexpr_eval.h"

#include <cstdlib>

#include <gtest/gtest.h>

BVal eval_bexpr(node_ptr e, const std::function<bool(node_ptr)>& var) {
  auto val = [](bool v) { return BVal{false, v}; };
  if (e == nullptr) {
    ADD_FAILURE() << "null expression";
    return BVal{true, false};
  }
  switch (node_get_type(e)) {
    case TRUEEXP: return val(true);
    case FALSEEXP: return val(false);
    case FAILURE: return BVal{true, false};
    case NOT: {
      BVal a = eval_bexpr(car(e), var);
      return a.failed ? a : val(!a.value);
    }
    case AND: case OR: case IFF: case XOR: case XNOR: case IMPLIES: {
      BVal a = eval_bexpr(car(e), var);
      if (a.failed) return a;
      // Short-circuit like the evaluation of the model does not matter for
      // the tests: both operands are total except for failures.
      BVal b = eval_bexpr(cdr(e), var);
      if (b.failed) return b;
      switch (node_get_type(e)) {
        case AND: return val(a.value && b.value);
        case OR: return val(a.value || b.value);
        case IFF: case XNOR: return val(a.value == b.value);
        case XOR: return val(a.value != b.value);
        default: return val(!a.value || b.value);
      }
    }
    case CASE: case IFTHENELSE: {
      // The node is shaped ((condition, then), else). One branch is evaluated, so a FAILURE leaf
      // in the branch not taken has no effect on the result.
      BVal c = eval_bexpr(car(car(e)), var);
      if (c.failed) return c;
      return eval_bexpr(c.value ? cdr(car(e)) : cdr(e), var);
    }
    default: return val(var(e));
  }
}
