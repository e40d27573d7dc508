// The timed expression checker.
#include "kavri/core/time/walker/TimedChecker.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "kavri/core/compile/KavriTypeChecking.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kCoreName = "Core SMV Type Checker";
const char* const kKavriName = "Kavri expr SMV Type Checker";
const char* const kTimedName = "Timed expr SMV Type Checker";

SymbType_ptr timed_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  if (expr != nullptr && node_get_type(expr) == TIME) {
    auto tc = (TypeChecker_ptr)NODE_WALKER(self)->master;
    SymbType_ptr t = SymbTablePkg_clock_type(EnvObject_get_environment(ENV_OBJECT(self)));
    tc_set_expression_type(tc, type_checker_memo_key(tc, expr, context), t);
    return t;
  }
  return kavri_checker_expr_check_expr(self, expr, context);
}

}  // namespace

void TimedCheckerPkg_register_walkers(TypeChecker_ptr checker)
{
  auto master = (MasterNodeWalker_ptr)checker;
  if (MasterNodeWalker_get_walker(master, kTimedName) != nullptr) return;
  // The timed checker takes the place of the extended one (or of the core
  // one in a table that never got the extended walkers).
  NodeWalker_ptr base = MasterNodeWalker_unregister_walker(master, kKavriName);
  if (base == nullptr) base = MasterNodeWalker_unregister_walker(master, kCoreName);
  if (base == nullptr) return;
  NodeWalker_destroy(base);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(checker));
  KavriCheckerExpr_ptr self = ALLOC(KavriCheckerExpr_TAG, 1);
  kavri_checker_expr_init(self, env, kTimedName, 133, 142);
  self->check_expr = timed_check_expr;
  MasterNodeWalker_register_walker(master, NODE_WALKER(self));
}

void TimedCheckerPkg_init(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_SYMB_TABLE)) return;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  TimedCheckerPkg_register_walkers(SymbTable_get_type_checker(st));
}

void TimedCheckerPkg_quit(TarvoEnv_ptr) {}
