// Record and slots of SatIncSolver, for its subclasses.
#pragma once

#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/SatSolver_private.h"

// Extends the base solver record with the slots for clause groups, which the public functions call
// without a null check. A subclass therefore runs the init below first and then stores its own
// functions over the stubs.
struct SatIncSolver_TAG : SatSolver_TAG {
    SatClauseGroup (*create_group)(const SatIncSolver_ptr self);
    void (*destroy_group)(const SatIncSolver_ptr self, SatClauseGroup group);
    void (*move_to_permanent_and_destroy_group)(const SatIncSolver_ptr self, SatClauseGroup group);
    SatResultCode (*solve_groups)(const SatIncSolver_ptr self, const Olist_ptr groups);
    SatResultCode (*solve_without_groups)(const SatIncSolver_ptr self, const Olist_ptr groups);
};

void sat_inc_solver_init(SatIncSolver_ptr self, TarvoEnv_ptr env, const char* name);
void sat_inc_solver_deinit(SatIncSolver_ptr self);
