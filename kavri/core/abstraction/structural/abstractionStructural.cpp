// The structural back end: every variable other than the predicate
// variables and mirrors is eliminated by the structural quantifier
// elimination (negation normal form, one-point simplification,
// miniscoping, then small elimination problems).
#include "kavri/core/abstraction/abstractionProject.h"

namespace {

bdd_handle structural_project(TarvoEnv_ptr env, Set_t keep, node_ptr formula, void* data)
{
  return Qe_Structural_allsmt(env, keep, formula, *(QeStructuralOptions*)data);
}

}  // namespace

BddFsm_ptr Abstraction_Structural_overapprox_bddfsm_from_sexpfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                                 BiMap_ptr predicates, NodeList_ptr mirrors,
                                                                 SexpFsm_ptr fsm, QeStructuralOptions opts)
{
  return abstraction_project_sexpfsm(concrete_env, abstract_env, predicates, mirrors, fsm, structural_project, &opts);
}
