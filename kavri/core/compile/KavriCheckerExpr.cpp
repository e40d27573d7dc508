// The extended expression and statement checkers and the package functions
// that put the extended walkers into a type checker. Typing rules of the
// extended nodes: real constants are real, floor takes a number and gives
// an integer, an at-expression has the type of its value when its
// condition is boolean, a function application has the declared return
// type when the arguments match the declared argument types.
#include "kavri/core/compile/KavriTypeChecking.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kExprName = "Kavri expr SMV Type Checker";
const char* const kStatementName = "Kavri statement SMV Type Checker";
const char* const kCoreExprName = "Core SMV Type Checker";
const char* const kCoreStatementName = "Statements SMV Type Checker";
constexpr int kExprFirst = 133;
constexpr size_t kExprCount = 142;  // 133..274
constexpr int kStatementFirst = 100;
constexpr size_t kStatementCount = 32;  // 100..131

bool is_at_expr(node_ptr e) { return e != nullptr && (node_get_type(e) == AT_NEXT || node_get_type(e) == AT_LAST); }

SymbType_ptr floor_rule(const CheckerRule& r)
{
  SymbType_ptr t = r.type(car(r.expr));
  if (SymbType_is_error(t)) return r.error();
  if (SymbType_is_integer(t) || SymbType_is_real(t) || SymbType_is_continuous(t) || SymbType_is_clock(t)) {
    return r.integer();
  }
  return r.violation(CheckerRule::bc(t), t);
}

SymbType_ptr at_rule(const CheckerRule& r)
{
  SymbType_ptr value = r.type(car(r.expr));
  SymbType_ptr cond = r.type(cdr(r.expr));
  if (SymbType_is_error(value) || SymbType_is_error(cond)) return r.error();
  if (!SymbType_is_boolean(cond)) {
    const bool is_error = checker_base_manage_violation(r.self, CheckerRule::bc(cond), r.key);
    if (is_error) return r.error();
  }
  return value;
}

// NFUNCTION(name, actual arguments): the name is typed as an identifier
// (a parameter by its actual, a define by its body), then the arguments
// against the declared argument types, pairwise.
SymbType_ptr application_rule(const CheckerRule& r)
{
  SymbType_ptr ft = r.type(car(r.expr));
  if (SymbType_is_error(ft)) return r.error();
  if (!SymbType_is_function(ft)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  NFunction_ptr fun = SymbType_get_nfunction_type(ft);
  NodeList_ptr formals = NFunction_get_args(fun);
  ListIter_ptr it = NodeList_get_first_iter(formals);
  node_ptr actual = cdr(r.expr);
  for (; !ListIter_is_end(it) && actual != nullptr; it = ListIter_get_next(it), actual = cdr(actual)) {
    SymbType_ptr at = r.type(car(actual));
    if (SymbType_is_error(at)) return r.error();
    auto formal = SymbType_make_memory_shared((SymbType_ptr)NodeList_get_elem_at(formals, it));
    if (SymbType_convert_right_to_left(formal, at) == nullptr) return r.violation(TC_VIOLATION_PARAMS_TYPE_ERROR);
  }
  if (!ListIter_is_end(it) || actual != nullptr) return r.violation(TC_VIOLATION_PARAMS_NUM_ERROR);
  return SymbType_make_memory_shared(NFunction_get_return_type(fun));
}

// Puts `walker` in place of the walker named `replaced`, or of an earlier
// copy of itself. When neither is registered, a walker derived from this one
// (the timed checker) holds the place already and `walker` is dropped.
// Registering unconditionally makes the second installation on one type
// checker (a table initialised again) collide with the first copy, and the
// error manager ends the run (KavriTc.WalkersReplaceTheCoreOnes).

}  // namespace

/* ----------------------------------------------------- expression checker */

SymbType_ptr kavri_checker_expr_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  const CheckerRule r{self, tc, env, expr, context, type_checker_memo_key(tc, expr, context)};
  SymbType_ptr hit = tc_lookup_expr_type(tc, r.key);
  if (hit != nullptr) return hit;
  switch (node_get_type(expr)) {
    case INTEGER: return r.done(r.integer());
    case REAL: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return r.done(SymbTablePkg_real_type(env));
    case FLOOR: return r.done(floor_rule(r));
    case AT_NEXT: case AT_LAST: return r.done(at_rule(r));
    case NFUNCTION: return r.done(application_rule(r));
    default: return checker_core_check_expr(self, expr, context);
  }
}

bool kavri_checker_expr_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  node_ptr inner = expr;
  const CheckerMessage p = checker_message(self, &inner);
  const bool operand_kind = kind == TC_VIOLATION_TYPE_MANDATORY || kind == TC_VIOLATION_TYPE_BACK_COMP ||
                            kind == TC_VIOLATION_TYPE_WARNING;
  if (is_at_expr(inner) && operand_kind) {
    bool is_error = false;
    if (!checker_start_operand_message(p.tc, kind, inner, &is_error)) return false;
    p.text("operand types of \"");
    checker_base_print_operator(self, p.out, inner);
    p.text("\" : ");
    p.type(car(inner));
    if (cdr(inner) != nullptr) {
      p.text(" and ");
      p.type(cdr(inner));
    }
    p.text("\n");
    return is_error;
  }
  if (inner != nullptr && node_get_type(inner) == NFUNCTION && kind == TC_VIOLATION_TYPE_MANDATORY) {
    // The applied name does not denote a function. The core handler knows
    // no operand message for an application and ends the run as an
    // impossible case: `d(i)` with an integer `d` stopped the type check
    // with "reached invalid code" instead of reporting the error
    // (KavriRules.ExtendedRules, "d(i)").
    type_checker_print_error_message(p.tc, inner, true);
    p.text("illegal application of \"");
    p.node(car(inner));
    p.text("\", which is not a function : ");
    p.type(car(inner));
    p.text("\n");
    return true;
  }
  return checker_core_viol_handler(self, kind, expr);
}

void kavri_checker_expr_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr)
{
  if (expr != nullptr && node_get_type(expr) == AT_NEXT) {
    fputs("@F~", out);
  } else if (expr != nullptr && node_get_type(expr) == AT_LAST) {
    fputs("@O~", out);
  } else {
    checker_core_print_operator(self, out, expr);
  }
}

void kavri_checker_expr_init(KavriCheckerExpr_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  checker_core_init(self, env, name, low, num);
  self->check_expr = kavri_checker_expr_check_expr;
  self->viol_handler = kavri_checker_expr_viol_handler;
  self->print_operator = kavri_checker_expr_print_operator;
}

void kavri_checker_expr_deinit(KavriCheckerExpr_ptr self) { checker_core_deinit(self); }

KavriCheckerExpr_ptr KavriCheckerExpr_create(TarvoEnv_ptr env)
{
  KavriCheckerExpr_ptr self = ALLOC(KavriCheckerExpr_TAG, 1);
  kavri_checker_expr_init(self, env, kExprName, kExprFirst, kExprCount);
  return self;
}

void KavriCheckerExpr_destroy(KavriCheckerExpr_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

/* ------------------------------------------------------ statement checker */

SymbType_ptr kavri_checker_statement_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  return checker_statement_check_expr(self, expr, context);
}

bool kavri_checker_statement_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  return checker_statement_viol_handler(self, kind, expr);
}

void kavri_checker_statement_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr)
{
  checker_statement_print_operator(self, out, expr);
}

void kavri_checker_statement_init(KavriCheckerStatement_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                  size_t num)
{
  checker_statement_init(self, env, name, low, num);
}

void kavri_checker_statement_deinit(KavriCheckerStatement_ptr self) { checker_statement_deinit(self); }

KavriCheckerStatement_ptr KavriCheckerStatement_create(TarvoEnv_ptr env)
{
  KavriCheckerStatement_ptr self = ALLOC(KavriCheckerStatement_TAG, 1);
  kavri_checker_statement_init(self, env, kStatementName, kStatementFirst, kStatementCount);
  return self;
}

void KavriCheckerStatement_destroy(KavriCheckerStatement_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

/* ---------------------------------------------------------------- packages */

void KavriTypeChecking_replace_walker(MasterNodeWalker_ptr master, const char* replaced, const char* fallback,
                                      NodeWalker_ptr walker)
{
  NodeWalker_ptr old = MasterNodeWalker_unregister_walker(master, replaced);
  if (old == nullptr && fallback != nullptr) old = MasterNodeWalker_unregister_walker(master, fallback);
  if (old == nullptr) old = MasterNodeWalker_unregister_walker(master, NodeWalker_get_name(walker));
  if (old == nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  NodeWalker_destroy(old);
  MasterNodeWalker_register_walker(master, walker);
}

TypeChecker_ptr KavriTypeChecking_env_checker(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_SYMB_TABLE)) return nullptr;
  return SymbTable_get_type_checker((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
}

void KavriCheckerPkg_register_walkers(TypeChecker_ptr checker)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(checker));
  auto master = MASTER_NODE_WALKER(checker);
  KavriTypeChecking_replace_walker(master, kCoreExprName, nullptr, NODE_WALKER(KavriCheckerExpr_create(env)));
  KavriTypeChecking_replace_walker(master, kCoreStatementName, nullptr, NODE_WALKER(KavriCheckerStatement_create(env)));
}

void KavriTypeInExprWalkerPkg_register_walkers(TypeChecker_ptr checker)
{
  KavriTypeChecking_replace_walker(type_checker_get_type_in_expr_walkers(checker), "Type In Expr Core", nullptr,
                                   NODE_WALKER(KavriTypeInExpr_create(checker)));
}

void KavriCheckerPkg_init(TarvoEnv_ptr env)
{
  TypeChecker_ptr tc = KavriTypeChecking_env_checker(env);
  if (tc != nullptr) KavriCheckerPkg_register_walkers(tc);
}

void KavriTypeInExprWalkerPkg_init(TarvoEnv_ptr env)
{
  TypeChecker_ptr tc = KavriTypeChecking_env_checker(env);
  if (tc != nullptr) KavriTypeInExprWalkerPkg_register_walkers(tc);
}

void KavriCheckerPkg_quit(TarvoEnv_ptr) {}
void KavriTypeInExprWalkerPkg_quit(TarvoEnv_ptr) {}

void KavriTypeCheckingPkg_init(TarvoEnv_ptr env)
{
  KavriCheckerPkg_init(env);
  KavriTypeInExprWalkerPkg_init(env);
}

void KavriTypeCheckingPkg_quit(TarvoEnv_ptr) {}
