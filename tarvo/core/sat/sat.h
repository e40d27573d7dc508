// The SAT-solver factory of the core: creates solvers by name ("Zsat" is the
// only one, matched ignoring case) and lists the available names (satNames.h).
#pragma once

#include <cstdio>

#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/SatSolver.h"
#include "tarvo/core/utils/satNames.h"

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
