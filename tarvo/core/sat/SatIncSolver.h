// The abstract incremental SAT solver: SatSolver plus creating, destroying
// and making permanent clause groups, and solving a chosen set of groups.
//
//   create_group -> add clauses to it -> solve_groups / solve_without_groups
//     -> destroy_group (its clauses stop constraining for good)
//     or move_to_permanent_and_destroy_group (its clauses become permanent)
#pragma once

#include "tarvo/core/sat/SatSolver.h"

typedef struct SatIncSolver_TAG* SatIncSolver_ptr;
#define SAT_INC_SOLVER(x) ((SatIncSolver_ptr)(x))

void SatIncSolver_destroy(SatIncSolver_ptr self);
SatClauseGroup SatIncSolver_create_group(const SatIncSolver_ptr self);
void SatIncSolver_destroy_group(const SatIncSolver_ptr self, SatClauseGroup group);
void SatIncSolver_move_to_permanent_and_destroy_group(const SatIncSolver_ptr self, SatClauseGroup group);
SatResultCode SatIncSolver_solve_groups(const SatIncSolver_ptr self, const Olist_ptr groups);
SatResultCode SatIncSolver_solve_without_groups(const SatIncSolver_ptr self, const Olist_ptr groups);
