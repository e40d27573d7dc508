// Symbol tables of timed models: core tables (which know clock and
// continuous types) whose type checker has the timed expression checker.
#include "kavri/core/time/timed.h"

#include "kavri/core/time/walker/TimedChecker.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"

SymbTable_ptr TimedSymbTable_create(TarvoEnv_ptr env)
{
  SymbTable_ptr st = SymbTable_create(env);
  TimedCheckerPkg_register_walkers(SymbTable_get_type_checker(st));
  return st;
}
