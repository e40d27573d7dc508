// The abstract SAT solver of the core: clause groups, adding a CNF to a
// group, forcing the polarity of a formula, preferred branching variables,
// solving all groups or under assumptions, models, conflicts, polarity and
// random modes, timing and logging. Concrete solvers fill the operation
// slots (see SatSolver_private.h); SatZsat is the only one.
//
// Groups: the permanent group (-1) exists from creation to destruction; a
// group found to hold the constant FALSE makes every solve that includes it
// answer SAT_RESULT_UNSATISFIABLE without calling the solver.
#pragma once

#include <cstdio>

#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/utils/EnvObject.h"

typedef struct SatSolver_TAG* SatSolver_ptr;
#define SAT_SOLVER(x) ((SatSolver_ptr)(x))

// A set of clauses of one solver; the permanent group is -1.
typedef long SatClauseGroup;

// Outcome of a solve. SatZsat answers only 2 or 3; callers also handle the
// resource and failure codes.
enum SatResultCode {
    SAT_RESULT_INTERNAL_ERROR = -1,
    SAT_RESULT_TIMEOUT = 0,
    SAT_RESULT_MEMOUT = 1,
    SAT_RESULT_SATISFIABLE = 2,
    SAT_RESULT_UNSATISFIABLE = 3,
};

typedef int SatSolverItpGroup;

struct Olist_TAG;
typedef struct Olist_TAG* Olist_ptr;

void SatSolver_destroy(SatSolver_ptr self);

SatClauseGroup SatSolver_get_permanent_group(const SatSolver_ptr self);
void SatSolver_add(const SatSolver_ptr self, const Be_Cnf_ptr cnfProb, SatClauseGroup group);
void SatSolver_set_polarity(const SatSolver_ptr self, const Be_Cnf_ptr cnfProb, int polarity,
                            SatClauseGroup group);
void SatSolver_set_preferred_variables(const SatSolver_ptr self, Slist_ptr cnfVars);
void SatSolver_clear_preferred_variables(const SatSolver_ptr self);
SatResultCode SatSolver_solve_all_groups(const SatSolver_ptr self);
SatResultCode SatSolver_solve_all_groups_assume(const SatSolver_ptr self, Slist_ptr assumptions);
// CNF literals of the last satisfiable solve, owned by the solver.
Slist_ptr SatSolver_get_model(const SatSolver_ptr self);
// The assumptions (CNF literals) on which the last unsatisfiable solve under
// assumptions rests, owned by the solver.
Slist_ptr SatSolver_get_conflicts(const SatSolver_ptr self);
int SatSolver_get_cnf_var(const SatSolver_ptr self, int var);
void SatSolver_set_random_mode(SatSolver_ptr self, double seed);
void SatSolver_set_polarity_mode(SatSolver_ptr self, int mode);
int SatSolver_get_polarity_mode(const SatSolver_ptr self);
const char* SatSolver_get_name(const SatSolver_ptr self);
long SatSolver_get_last_solving_time(const SatSolver_ptr self);

// A test polled while the solver searches (cheap to call, for example a
// clock read); a non-zero answer stops the solve with SAT_RESULT_TIMEOUT.
// Null removes it.
typedef int (*SatTerminationTest)(void* data);
void SatSolver_set_termination_test(SatSolver_ptr self, SatTerminationTest test, void* data);

SatSolverItpGroup SatSolver_curr_itp_group(const SatSolver_ptr self);
SatSolverItpGroup SatSolver_new_itp_group(const SatSolver_ptr self);
void* SatSolver_extract_interpolant(const SatSolver_ptr self, int nof_ga_groups, SatSolverItpGroup* ga_groups,
                                    void* manager);
