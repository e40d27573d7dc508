// Symbol tables of timed models: extended tables whose type checker has
// the timed checkers and type-in-expression walker.
#include "kavri/core/time/timed.h"

#include "kavri/core/time/walker/TimedChecker.h"
#include "kavri/core/compile/KavriSymbTable.h"

SymbTable_ptr TimedSymbTable_create(TarvoEnv_ptr env)
{
  SymbTable_ptr st = KavriSymbTable_create(env);
  TimedCheckerPkg_register_walkers(SymbTable_get_type_checker(st));
  TimedTypeInExprWalkerPkg_register_walkers(SymbTable_get_type_checker(st));
  return st;
}
