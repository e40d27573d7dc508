// SatIncSolver: forwarding of the group operations to their slots (solves
// through the timing wrapper) and invalid-code stubs for the abstract ones.
#include "tarvo/core/sat/SatIncSolver_private.h"

#include "tarvo/core/utils/utils.h"

// Dispatches each group operation through a function slot of the solver record. Initialisation
// fills the slots with stubs that stop the program, and a concrete class must replace them after
// calling it. The two solve entry points bracket the slot call with the base class's begin and end
// steps, so the cached model is dropped first and the time is stored afterwards.
static SatClauseGroup stub_create_group(const SatIncSolver_ptr) { UTILS_UNREACHABLE(); }
static void stub_destroy_group(const SatIncSolver_ptr, SatClauseGroup) { UTILS_UNREACHABLE(); }
static void stub_move_group(const SatIncSolver_ptr, SatClauseGroup) { UTILS_UNREACHABLE(); }
static SatResultCode stub_solve_groups(const SatIncSolver_ptr, const Olist_ptr) { UTILS_UNREACHABLE(); }

// Reached only if a subclass leaves this finalizer in place: it releases the base state and then
// stops, since this class is abstract.
static void sat_inc_solver_finalize(Object_ptr object, void*) {
    sat_inc_solver_deinit(SAT_INC_SOLVER(object));
    UTILS_UNREACHABLE();
}

// The base init must run first, because it installs its own finalizer, which is replaced here.
void sat_inc_solver_init(SatIncSolver_ptr self, TarvoEnv_ptr env, const char* name) {
    sat_solver_init(SAT_SOLVER(self), env, name);
    OBJECT(self)->finalize = sat_inc_solver_finalize;
    self->create_group = stub_create_group;
    self->destroy_group = stub_destroy_group;
    self->move_to_permanent_and_destroy_group = stub_move_group;
    self->solve_groups = stub_solve_groups;
    self->solve_without_groups = stub_solve_groups;
}

void sat_inc_solver_deinit(SatIncSolver_ptr self) { sat_solver_deinit(SAT_SOLVER(self)); }

void SatIncSolver_destroy(SatIncSolver_ptr self) { SatSolver_destroy(SAT_SOLVER(self)); }

SatClauseGroup SatIncSolver_create_group(const SatIncSolver_ptr self) { return self->create_group(self); }

void SatIncSolver_destroy_group(const SatIncSolver_ptr self, SatClauseGroup group) {
    self->destroy_group(self, group);
}

void SatIncSolver_move_to_permanent_and_destroy_group(const SatIncSolver_ptr self, SatClauseGroup group) {
    self->move_to_permanent_and_destroy_group(self, group);
}

// The list of unsatisfiable groups is not consulted here, so the slot has to check the groups it
// is given.
SatResultCode SatIncSolver_solve_groups(const SatIncSolver_ptr self, const Olist_ptr groups) {
    long start = sat_solver_solve_begin(SAT_SOLVER(self));
    SatResultCode result = self->solve_groups(self, groups);
    sat_solver_solve_end(SAT_SOLVER(self), start);
    return result;
}

SatResultCode SatIncSolver_solve_without_groups(const SatIncSolver_ptr self, const Olist_ptr groups) {
    long start = sat_solver_solve_begin(SAT_SOLVER(self));
    SatResultCode result = self->solve_without_groups(self, groups);
    sat_solver_solve_end(SAT_SOLVER(self), start);
    return result;
}
