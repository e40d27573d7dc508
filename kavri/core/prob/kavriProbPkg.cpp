// Problem databases of the extended engines.
#include "kavri/core/prob/kavriProbPkg.h"

#include "kavri/core/kltl/Kltl.h"
#include "kavri/core/prob/patterns/Patterns.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "tarvo/core/utils/TarvoEnv.h"

namespace {

// Ties two problem database accessors and the pattern walkers to an environment and records in a
// flag whether the databases were filled. Init installs all three, populate raises the flag once
// both compilers return 0, and quit clears it and destroys the accessors it finds.
const char* const kPopulated = "_kavri_prob_dbs_initialized";

}  // namespace

void KavriProbPkg_init(TarvoEnv_ptr env)
{
  // Both accessors are built on this database, so it must already be in the environment.
  auto db = (ProblemDb_ptr)TarvoEnv_get_value(env, ENV_PROBLEM_DB);
  auto old_psynth =
      (PSynthProbDbAccessor_ptr)TarvoEnv_set_or_replace_value(env, ENV_PSYNTH_PROBLEM_DBA, PSynthProbDbAccessor_create(db));
  // A repeated init replaces the accessor and destroys the one it displaced.
  if (old_psynth != nullptr) PSynthProbDbAccessor_destroy(old_psynth);
  auto old_kltl = (KltlProbDbAccessor_ptr)TarvoEnv_set_or_replace_value(env, ENV_KLTL_PROBLEM_DBA, KltlProbDbAccessor_create(db));
  if (old_kltl != nullptr) KltlProbDbAccessor_destroy(old_kltl);
  PatternPkg_init(env);
}

void KavriProbPkg_quit(TarvoEnv_ptr env)
{
  PatternPkg_quit(env);
  TarvoEnv_set_flag(env, kPopulated, false);
  if (TarvoEnv_has_value(env, ENV_PSYNTH_PROBLEM_DBA)) {
    PSynthProbDbAccessor_destroy((PSynthProbDbAccessor_ptr)TarvoEnv_remove_value(env, ENV_PSYNTH_PROBLEM_DBA));
  }
  if (TarvoEnv_has_value(env, ENV_KLTL_PROBLEM_DBA)) {
    KltlProbDbAccessor_destroy((KltlProbDbAccessor_ptr)TarvoEnv_remove_value(env, ENV_KLTL_PROBLEM_DBA));
  }
}

bool KavriProbPkg_has_populated_databases(TarvoEnv_ptr env)
{
  // Init does not create the flag, so its presence is tested before its value is read.
  return TarvoEnv_has_flag(env, kPopulated) && TarvoEnv_get_flag(env, kPopulated);
}

int KavriProbPkg_populate_databases(TarvoEnv_ptr env)
{
  const int psynth = PSynthCompile_AndUpdateDatabase(env);
  const int kltl = KltlCompile_AndUpdateDatabase(env);
  // A failure leaves the flag as it was.
  if (psynth == 0 && kltl == 0) TarvoEnv_set_flag(env, kPopulated, true);
  return psynth | kltl;
}
