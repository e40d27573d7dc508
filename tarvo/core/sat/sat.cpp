// SAT-solver factory (the list of available solvers is in satNames.cpp).
#include "tarvo/core/sat/sat.h"

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/sat/SatSolver_private.h"
#include "tarvo/core/sat/solvers/SatZsat.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Creates solvers by name and hands each new one the termination test registered in the
// environment, if there is one. The test is stored under this key, so it reaches solvers created
// after it was set, not those that already exist.
const char* const kTerminationKey = "sat_termination_test";

// Pairs the function with its argument, so that both fit in the single pointer stored under the
// key.
struct TerminationRecord {
    SatTerminationTest test;
    void* data;
};

}  // namespace

void Sat_set_termination_test(const TarvoEnv_ptr env, SatTerminationTest test, void* data) {
    // The old record is removed and deleted before a new one is stored, so at most one exists.
    // Solvers were given the two values, not the record, so deleting it does not affect them.
    if (TarvoEnv_has_value(env, kTerminationKey)) delete (TerminationRecord*)TarvoEnv_remove_value(env, kTerminationKey);
    if (test != nullptr) TarvoEnv_set_value(env, kTerminationKey, new TerminationRecord{test, data});
}

static SatZsat_ptr create(const TarvoEnv_ptr env, const char* satSolver, bool incremental, bool proof) {
    bool verbose = sat_solver_verbose(env, 0);
    const char* shown = satSolver != nullptr ? satSolver : "";
    if (verbose) {
        if (incremental) sat_solver_log(env, "Creating an incremental SAT solver instance '%s'...\n", shown);
        else sat_solver_log(env, "Creating a SAT solver instance '%s' ...\n", shown);
    }
    // The name is resolved before anything is allocated, so an unknown one returns null with
    // nothing to release. The messages show the name as the caller wrote it.
    const char* name = Sat_NormalizeSatSolverName(satSolver);
    if (name == nullptr) {
        if (verbose) sat_solver_log(env, "Failed: '%s' is not available\n", shown);
        return nullptr;
    }
    SatZsat_ptr solver = SatZsat_create(env, name, proof);
    if (TarvoEnv_has_value(env, kTerminationKey)) {
        auto t = (TerminationRecord*)TarvoEnv_get_value(env, kTerminationKey);
        SatSolver_set_termination_test(SAT_SOLVER(solver), t->test, t->data);
    }
    if (verbose) {
        if (incremental) sat_solver_log(env, "Created an incremental SAT solver instance '%s'\n", shown);
        else sat_solver_log(env, "Created an SAT solver instance '%s'\n", shown);
    }
    return solver;
}

// Incremental and plain solvers are the same class; the flag only changes the log wording.
SatSolver_ptr Sat_CreateNonIncSolver(const TarvoEnv_ptr env, const char* satSolver) {
    return SAT_SOLVER(create(env, satSolver, false, false));
}

SatSolver_ptr Sat_CreateNonIncProofSolver(const TarvoEnv_ptr env, const char* satSolver) {
    return SAT_SOLVER(create(env, satSolver, false, true));
}

SatIncSolver_ptr Sat_CreateIncSolver(const TarvoEnv_ptr env, const char* satSolver) {
    return SAT_INC_SOLVER(create(env, satSolver, true, false));
}

SatIncSolver_ptr Sat_CreateIncProofSolver(const TarvoEnv_ptr env, const char* satSolver) {
    return SAT_INC_SOLVER(create(env, satSolver, true, true));
}
