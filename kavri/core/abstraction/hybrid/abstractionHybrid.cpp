// The hybrid back end: theory atoms are abstracted by Boolean variables,
// the Boolean formulas are built as BDDs (one, or a partitioned array), and
// every variable other than the predicate variables and mirrors is
// quantified by the theory-aware BDD walk, which prunes the paths whose
// atom values are inconsistent in the theory.
#include "kavri/core/abstraction/abstractionProject.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "tarvo/core/cinit/TarvoEnv.h"

namespace {

bdd_handle hybrid_project(TarvoEnv_ptr env, Set_t keep, node_ptr formula, void* data)
{
  const bool timed = TarvoEnv_has_value(env, ABSTRACTION_HYBRID_QE);
  if (timed) Qe_utils_start_timer(env, ABSTRACTION_HYBRID_QE);
  bdd_handle r = Qe_Hybrid_allsmt(*(QeHybridOptions*)data, env, keep, formula);
  if (timed) Qe_utils_stop_timer(env, ABSTRACTION_HYBRID_QE);
  return r;
}

}  // namespace

BddFsm_ptr Abstraction_Hybrid_overapprox_bddfsm_from_sexpfsm(QeHybridOptions opts, TarvoEnv_ptr concrete_env,
                                                             TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                             NodeList_ptr mirrors, SexpFsm_ptr fsm)
{
  return abstraction_project_sexpfsm(concrete_env, abstract_env, predicates, mirrors, fsm, hybrid_project, &opts);
}
