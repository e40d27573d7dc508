// Type checking of contract node types inside the core type checker.
#include "zelk/core/walkers/ZelkChecker.h"

#include <initializer_list>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/parser/zelkSymbols.h"

namespace {

// Computes the types of connections and of count, big_or and big_and nodes for the core type
// checker. checker_zelk_check_expr first looks for a type already stored for the node in its
// context; failing that, it takes a connection's type from its left child or lets check_iterative
// type the body and the bound, then stores the result under the same key. Children go back through
// checker_base_throw_check_expr, so each is typed by the general route. CheckerZelk_create ties
// these functions to the range of contract node types. iterative_name serves the error messages,
// where a type other than the two named cases reads COUNT_ITERATOR.
const char* iterative_name(int t)
{
  switch (t) {
    case ZELK_BIG_OR: return "BIG_OR";
    case ZELK_BIG_AND: return "BIG_AND";
    default: return "COUNT_ITERATOR";
  }
}

// The type of an iterated formula: its body and bound must be well typed,
// each comparison of the bound boolean.
SymbType_ptr check_iterative(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  SymbType_ptr error = SymbTablePkg_error_type(env);
  SymbType_ptr body = nullptr;
  // The body of a count may be a list: its elements are checked one by one, so a list of a and b
  // takes two rounds, while a body that is no list takes one.
  for (node_ptr l = car(expr); l != nullptr;) {
    const bool list = node_get_type(expr) == ZELK_COUNT && node_get_type(l) == CONS;
    body = checker_base_throw_check_expr(self, list ? car(l) : l, context);
    if (body == error) return error;
    if (!list) break;
    l = cdr(l);
  }
  node_ptr bound = cdr(expr);
  // A node without a bound gets the error type, with no message from here.
  if (bound == nullptr) return error;
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  bool ok = true;
  for (node_ptr side : {car(bound), cdr(bound)}) {
    SymbType_ptr t = side != nullptr ? checker_base_throw_check_expr(self, side, context) : error;
    // An error type ends the check at once and adds no message; after a failed lower comparison
    // the upper one is not looked at.
    if (t == error) return error;
    if (!SymbType_is_boolean(t)) {
      StreamMgr_nprint_error(streams, printer,
                             side == car(bound) ? "In %s expression\n'%N'\n lower bound is not Boolean\n"
                                                : "In %s expression\n'%N'\n upper bound is not Boolean\n",
                             iterative_name(node_get_type(expr)), expr);
      // Only noted here, so that the loop still examines the other side before the error type is
      // returned.
      ok = false;
    }
  }
  if (!ok) return error;
  return node_get_type(expr) == ZELK_COUNT ? SymbTablePkg_integer_type(env) : SymbTablePkg_boolean_type(env);
}

SymbType_ptr checker_zelk_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr hit = tc_lookup_expr_type(tc, key);
  if (hit != nullptr) return hit;
  SymbType_ptr type;
  switch (node_get_type(expr)) {
    case ZELK_CONNECTION: type = checker_base_throw_check_expr(self, car(expr), context); break;
    case ZELK_COUNT:
    case ZELK_BIG_OR:
    case ZELK_BIG_AND: type = check_iterative(self, expr, context); break;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s: not supported type",
                              "checker_zelk_check_expr");
  }
  // The error type is handed over too, under the key that was looked up above.
  return tc_set_expression_type(tc, key, type);
}

bool checker_zelk_viol_handler(CheckerBase_ptr, TypeViolationKind, node_ptr) { return true; }

}  // namespace

CheckerBase_ptr CheckerZelk_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(CheckerBase_TAG, 1);
  checker_base_init(self, env, ZELK_CHECKER_NAME, ZELK_SYMBOL_FIRST, ZELK_SYMBOL_COUNT);
  self->check_expr = checker_zelk_check_expr;
  self->viol_handler = checker_zelk_viol_handler;
  return self;
}

void CheckerZelk_destroy(CheckerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }
