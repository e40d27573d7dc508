// The SAT-solver factory of the core: creates solvers by name ("Zsat" is the
// only one, matched ignoring case) and lists the available names.
#pragma once

#include <cstdio>

#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/SatSolver.h"

// The caller owns the result (SatSolver_destroy / SatIncSolver_destroy);
// NULL when the name is unknown.
SatSolver_ptr Sat_CreateNonIncSolver(const TarvoEnv_ptr env, const char* satSolver);
SatSolver_ptr Sat_CreateNonIncProofSolver(const TarvoEnv_ptr env, const char* satSolver);
SatIncSolver_ptr Sat_CreateIncSolver(const TarvoEnv_ptr env, const char* satSolver);
SatIncSolver_ptr Sat_CreateIncProofSolver(const TarvoEnv_ptr env, const char* satSolver);

// A termination test that every solver made by this factory from now on
// takes (SatSolver_set_termination_test): a caller that bounds the time of
// a whole run (a BMC run, say) sets it once for the environment. The data
// must outlive the solvers; null removes the test.
void Sat_set_termination_test(const TarvoEnv_ptr env, SatTerminationTest test, void* data);

// The canonical name (a constant text) or NULL.
const char* Sat_NormalizeSatSolverName(const char* solverName);
void Sat_PrintAvailableSolvers(FILE* file);
// A new text owned by the caller: every name followed by a blank.
char* Sat_GetAvailableSolversString(void);
