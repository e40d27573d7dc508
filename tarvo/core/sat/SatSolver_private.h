// Record and operation slots of SatSolver, for its subclasses. A subclass
// embeds this record first, runs sat_solver_init in its own init and then
// stores its operations into the slots.
#pragma once

#include <cstdint>

#include "tarvo/core/sat/SatSolver.h"

struct SatSolver_TAG : EnvObject_TAG {
    char* name;                  // owned copy; "Unknown" when none was given
    long solvingTime;            // CPU milliseconds of the last solve
    Slist_ptr model;             // cached model or NULL; dropped at every solve
    Slist_ptr conflicts;         // reserved for a conflict list kept by the base; NULL
    Olist_ptr existingGroups;    // live groups; the permanent group (-1) first
    Olist_ptr unsatisfiableGroups;  // groups known to hold the constant FALSE
    bool interpolation;

    void (*add)(const SatSolver_ptr self, const Be_Cnf_ptr cnfProb, SatClauseGroup group);
    void (*set_polarity)(const SatSolver_ptr self, const Be_Cnf_ptr cnfProb, int polarity, SatClauseGroup group);
    void (*set_preferred_variables)(const SatSolver_ptr self, const Slist_ptr cnfVars);
    void (*clear_preferred_variables)(const SatSolver_ptr self);
    SatResultCode (*solve_all_groups)(const SatSolver_ptr self);
    SatResultCode (*solve_all_groups_assume)(const SatSolver_ptr self, Slist_ptr assumptions);
    Slist_ptr (*make_model)(const SatSolver_ptr self);
    int (*get_cnf_var)(const SatSolver_ptr self, int var);
    Slist_ptr (*get_conflicts)(const SatSolver_ptr self);
    void (*set_random_mode)(SatSolver_ptr self, double seed);
    void (*set_polarity_mode)(SatSolver_ptr self, int mode);
    int (*get_polarity_mode)(const SatSolver_ptr self);
    void (*set_termination_test)(SatSolver_ptr self, SatTerminationTest test, void* data);  // may be null
    SatSolverItpGroup (*curr_itp_group)(const SatSolver_ptr self);
    SatSolverItpGroup (*new_itp_group)(const SatSolver_ptr self);
    void* (*extract_interpolant)(const SatSolver_ptr self, int nof_ga_groups, SatSolverItpGroup* ga_groups,
                                 void* manager);
};

void sat_solver_init(SatSolver_ptr self, TarvoEnv_ptr env, const char* name);
void sat_solver_deinit(SatSolver_ptr self);

// Group lists hold integers as pointer-sized values.
#define SAT_GROUP_TO_PTR(g) ((void*)(intptr_t)(g))
#define SAT_PTR_TO_GROUP(p) ((SatClauseGroup)(intptr_t)(p))

// Logging helpers: true when verbose_level of the environment is above level.
bool sat_solver_verbose(TarvoEnv_ptr env, int level);
void sat_solver_log(TarvoEnv_ptr env, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The timing wrapper of every solve: begin drops the cached model, logs and
// returns the start time; end stores the solving time and logs it.
long sat_solver_solve_begin(const SatSolver_ptr self);
void sat_solver_solve_end(const SatSolver_ptr self, long start);
