// Abstraction of a sexp machine by a projection engine of the concrete
// environment (used by the hybrid and structural back ends).
#pragma once

#include "kavri/core/abstraction/abstraction.h"

// The projection of `formula` onto `keep`, a BDD of `env`'s BDD encoding.
typedef bdd_handle (*AbstractionProjector)(TarvoEnv_ptr env, Set_t keep, node_ptr formula, void* user_data);

BddFsm_ptr abstraction_project_sexpfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                       NodeList_ptr mirrors, SexpFsm_ptr fsm, AbstractionProjector project,
                                       void* user_data);
