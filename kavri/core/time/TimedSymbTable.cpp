// Symbol tables of timed models: extended tables whose type checker has
// the timed checkers and type-in-expression walker.
#include "kavri/core/time/timed.h"

#include "kavri/core/time/walker/TimedChecker.h"
#include "kavri/core/compile/KavriSymbTable.h"

void timed_symb_table_init(SymbTable_ptr self, TarvoEnv_ptr env)
{
  kavri_symb_table_init(self, env);
  TimedCheckerPkg_register_walkers(SymbTable_get_type_checker(self));
  TimedTypeInExprWalkerPkg_register_walkers(SymbTable_get_type_checker(self));
}

void timed_symb_table_deinit(SymbTable_ptr self) { kavri_symb_table_deinit(self); }

SymbTable_ptr TimedSymbTable_create(TarvoEnv_ptr env)
{
  SymbTable_ptr self = symb_table_alloc();
  timed_symb_table_init(self, env);
  return self;
}

// The base finalizer runs the deinitialiser and frees the table.
void TimedSymbTable_destroy(SymbTable_ptr self) { SymbTable_destroy(self); }
