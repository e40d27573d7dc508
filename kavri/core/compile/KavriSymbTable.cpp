// Extended symbol tables and the extended compile package.
#include "kavri/core/compile/KavriSymbTable.h"

#include "kavri/core/compile/KavriTypeChecking.h"
#include "kavri/core/compile/KavriWalkers.h"

void kavri_symb_table_init(KavriSymbTable_ptr self, TarvoEnv_ptr env)
{
  symb_table_init(self, env);
  TypeChecker_ptr checker = SymbTable_get_type_checker(self);
  KavriCheckerPkg_register_walkers(checker);
  KavriTypeInExprWalkerPkg_register_walkers(checker);
}

void kavri_symb_table_deinit(KavriSymbTable_ptr self) { symb_table_deinit(self); }

KavriSymbTable_ptr KavriSymbTable_create(TarvoEnv_ptr env)
{
  KavriSymbTable_ptr self = symb_table_alloc();
  kavri_symb_table_init(self, env);
  return self;
}

// The base finalizer deinitialises the table (the extended one adds nothing
// to undo) and frees it.
void KavriSymbTable_destroy(KavriSymbTable_ptr self) { SymbTable_destroy(self); }

void KavriCompilePkg_init(TarvoEnv_ptr env)
{
  KavriTypeCheckingPkg_init(env);
  KavriDependencyPkg_init(env);
  KavriFlatteningPkg_init(env);
  KavriPredicateNormaliserPkg_init(env);
  KavriPredicateExtractorPkg_init(env);
}

void KavriCompilePkg_quit(TarvoEnv_ptr env)
{
  KavriPredicateNormaliserPkg_quit(env);
  KavriPredicateExtractorPkg_quit(env);
  KavriFlatteningPkg_quit(env);
  KavriDependencyPkg_quit(env);
  KavriTypeCheckingPkg_quit(env);
}
