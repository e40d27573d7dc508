// Extended symbol tables and the extended compile package.
#include "kavri/core/compile/KavriSymbTable.h"

#include "kavri/core/compile/KavriTypeChecking.h"
#include "kavri/core/compile/KavriWalkers.h"

void kavri_symb_table_init(KavriSymbTable_ptr self, TarvoEnv_ptr)
{
  TypeChecker_ptr checker = SymbTable_get_type_checker(self);
  KavriCheckerPkg_register_walkers(checker);
  KavriTypeInExprWalkerPkg_register_walkers(checker);
}

void kavri_symb_table_deinit(KavriSymbTable_ptr) {}

KavriSymbTable_ptr KavriSymbTable_create(TarvoEnv_ptr env)
{
  KavriSymbTable_ptr self = SymbTable_create(env);
  kavri_symb_table_init(self, env);
  return self;
}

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
