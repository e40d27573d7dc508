// SatSolver: group bookkeeping, the constant-formula rule of set_polarity,
// the timing wrapper around solves, cached models, logging, and the
// invalid-code stubs that fill every slot a concrete class must provide.
#include "tarvo/core/sat/SatSolver_private.h"

#include <cstdarg>
#include <cstdint>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/OStream.h"

// Implements the part of a solver that does not depend on the search engine. Public calls pass
// through the function slots of the record, which start as stubs and are replaced by a concrete
// class after the base init. Two lists are shared with subclasses: the live groups, headed by the
// permanent one, and the groups known to be false, which let a solve be answered without a search.
// Each solve runs between a begin step, which discards the cached model, and an end step, which
// records the time; the model is then built on the first request.
bool sat_solver_verbose(TarvoEnv_ptr env, int level) {
    OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
    return opts != nullptr && opt_verbose_level_gt(opts, level);
}

void sat_solver_log(TarvoEnv_ptr env, const char* fmt, ...) {
    Logger_ptr logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // The text is formatted once, before the output is chosen. A message longer than 1023
    // characters is cut to fit the buffer.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // Without a logger in the environment the text goes to stderr, so messages are not lost.
    if (logger != nullptr) OStream_print_text(Logger_get_ostream(logger), buf);
    else std::fputs(buf, stderr);
}

static TarvoEnv_ptr envOf(const SatSolver_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

/* ------------------------------------------------ stubs of abstract slots */

static void stub_add(const SatSolver_ptr, const Be_Cnf_ptr, SatClauseGroup) { UTILS_UNREACHABLE(); }
static void stub_set_polarity(const SatSolver_ptr, const Be_Cnf_ptr, int, SatClauseGroup) { UTILS_UNREACHABLE(); }
static SatResultCode stub_solve_all_groups(const SatSolver_ptr) { UTILS_UNREACHABLE(); }
static SatResultCode stub_solve_all_groups_assume(const SatSolver_ptr, Slist_ptr) { UTILS_UNREACHABLE(); }
static Slist_ptr stub_make_model(const SatSolver_ptr) { UTILS_UNREACHABLE(); }
static int stub_get_cnf_var(const SatSolver_ptr, int) { UTILS_UNREACHABLE(); }
static Slist_ptr stub_get_conflicts(const SatSolver_ptr) { UTILS_UNREACHABLE(); }
static void stub_set_random_mode(SatSolver_ptr, double) { UTILS_UNREACHABLE(); }
static void stub_set_polarity_mode(SatSolver_ptr, int) { UTILS_UNREACHABLE(); }
static int stub_get_polarity_mode(const SatSolver_ptr) { UTILS_UNREACHABLE(); }
static SatSolverItpGroup stub_curr_itp_group(const SatSolver_ptr) { UTILS_UNREACHABLE(); }
static SatSolverItpGroup stub_new_itp_group(const SatSolver_ptr) { UTILS_UNREACHABLE(); }
static void* stub_extract_interpolant(const SatSolver_ptr, int, SatSolverItpGroup*, void*) { UTILS_UNREACHABLE(); }

// A bare SatSolver cannot be destroyed: release what it owns, then stop.
static void sat_solver_finalize(Object_ptr object, void*) {
    sat_solver_deinit(SAT_SOLVER(object));
    UTILS_UNREACHABLE();
}

// Subclasses call this before storing their own finalizer and slots; called later, it would
// overwrite them with stubs.
void sat_solver_init(SatSolver_ptr self, TarvoEnv_ptr env, const char* name) {
    env_object_init(ENV_OBJECT(self), env);
    OBJECT(self)->finalize = sat_solver_finalize;

    // The name is copied, so the caller's string need not outlive the solver; deinit frees the
    // copy.
    self->name = util_strsav(name != nullptr ? name : "Unknown");
    self->solvingTime = 0;
    self->model = nullptr;
    self->conflicts = nullptr;
    self->existingGroups = Olist_create();
    // The permanent group must stay the first element, because SatSolver_get_permanent_group reads
    // the head of this list. New groups are therefore appended, never prepended.
    Olist_append(self->existingGroups, SAT_GROUP_TO_PTR(-1));
    self->unsatisfiableGroups = Olist_create();
    self->interpolation = false;

    self->add = stub_add;
    self->set_polarity = stub_set_polarity;
    // The slots left null mark optional operations. The wrappers for preferred variables stop the
    // program on a null slot, while the one for the termination test ignores the request.
    self->set_preferred_variables = nullptr;
    self->clear_preferred_variables = nullptr;
    self->solve_all_groups = stub_solve_all_groups;
    self->solve_all_groups_assume = stub_solve_all_groups_assume;
    self->make_model = stub_make_model;
    self->get_cnf_var = stub_get_cnf_var;
    self->get_conflicts = stub_get_conflicts;
    self->set_random_mode = stub_set_random_mode;
    self->set_polarity_mode = stub_set_polarity_mode;
    self->get_polarity_mode = stub_get_polarity_mode;
    self->set_termination_test = nullptr;
    self->curr_itp_group = stub_curr_itp_group;
    self->new_itp_group = stub_new_itp_group;
    self->extract_interpolant = stub_extract_interpolant;
}

// Releases what the base init and later solves allocated, but not the record itself, which the
// concrete finalizer frees. The environment part goes last, as it was set up first.
void sat_solver_deinit(SatSolver_ptr self) {
    MMfree(self->name);
    self->name = nullptr;
    if (self->model != nullptr) Slist_destroy(self->model);
    self->model = nullptr;
    if (self->conflicts != nullptr) Slist_destroy(self->conflicts);
    self->conflicts = nullptr;
    Olist_destroy(self->existingGroups);
    Olist_destroy(self->unsatisfiableGroups);
    env_object_deinit(ENV_OBJECT(self));
}

void SatSolver_destroy(SatSolver_ptr self) {
    TarvoEnv_ptr env = envOf(self);
    // The environment and the verbosity are read before the object is destroyed, because the
    // closing message is logged when self can no longer be used.
    bool verbose = sat_solver_verbose(env, 0);
    if (verbose) sat_solver_log(env, "Destroying a SAT solver instance '%s'\n", self->name);
    Object_destroy(OBJECT(self), nullptr);
    if (verbose) sat_solver_log(env, "Done\n");
}

SatClauseGroup SatSolver_get_permanent_group(const SatSolver_ptr self) {
    return SAT_PTR_TO_GROUP(Oiter_element(Olist_first(self->existingGroups)));
}

void SatSolver_add(const SatSolver_ptr self, const Be_Cnf_ptr cnfProb, SatClauseGroup group) {
    // A constant has no usable formula literal, and its clauses are not added here. It takes
    // effect only when SatSolver_set_polarity is called for it.
    if (Be_Cnf_GetFormulaLiteral(cnfProb) == BE_CNF_CONSTANT_LITERAL) return;
    self->add(self, cnfProb, group);
}

void SatSolver_set_polarity(const SatSolver_ptr self, const Be_Cnf_ptr cnfProb, int polarity,
                            SatClauseGroup group) {
    if (Be_Cnf_GetFormulaLiteral(cnfProb) != BE_CNF_CONSTANT_LITERAL) {
        self->set_polarity(self, cnfProb, polarity, group);
        return;
    }
    // A constant: TRUE has no clauses, FALSE one empty clause.
    TarvoEnv_ptr env = envOf(self);
    // The result is 1 when the constant, taken with the polarity, is true. TRUE with polarity 1
    // gives 1 and with -1 gives -1; FALSE with polarity 1 gives -1 and with -1 gives 1. A true
    // result constrains nothing, so the method can return.
    int value = Slist_is_empty(Be_Cnf_GetClausesList(cnfProb)) ? polarity : -polarity;
    if (value == 1) {
        if (sat_solver_verbose(env, 0)) sat_solver_log(env, "The true constant has been added to a solver\n");
        return;
    }
    if (sat_solver_verbose(env, 0)) sat_solver_log(env, "The false constant has been added to a solver\n");
    if (!self->interpolation) {
        // The group is recorded at most once. Order does not matter in this list, unlike in
        // existingGroups, so prepending is fine.
        if (!Olist_contains(self->unsatisfiableGroups, SAT_GROUP_TO_PTR(group)))
            Olist_prepend(self->unsatisfiableGroups, SAT_GROUP_TO_PTR(group));
        return;
    }
    self->set_polarity(self, cnfProb, polarity, group);
}

void SatSolver_set_preferred_variables(const SatSolver_ptr self, Slist_ptr cnfVars) {
    if (self->set_preferred_variables == nullptr) UTILS_UNREACHABLE();
    self->set_preferred_variables(self, cnfVars);
}

void SatSolver_clear_preferred_variables(const SatSolver_ptr self) {
    if (self->clear_preferred_variables == nullptr) UTILS_UNREACHABLE();
    self->clear_preferred_variables(self);
}

// The const in the parameter covers only the pointer, not the record behind it, so the model can
// be cleared here. Lists handed out earlier by SatSolver_get_model become invalid at this point.
long sat_solver_solve_begin(const SatSolver_ptr self) {
    if (self->model != nullptr) {
        Slist_destroy(self->model);
        self->model = nullptr;
    }
    TarvoEnv_ptr env = envOf(self);
    if (sat_solver_verbose(env, 0)) sat_solver_log(env, "Invoking solver '%s'...\n", self->name);
    return util_cpu_time();
}

void sat_solver_solve_end(const SatSolver_ptr self, long start) {
    // The time replaces that of the previous solve rather than adding to it. It is kept in
    // milliseconds and logged in seconds, so 2500 is shown as 2.5.
    self->solvingTime = util_cpu_time() - start;
    TarvoEnv_ptr env = envOf(self);
    if (sat_solver_verbose(env, 0))
        sat_solver_log(env, "Solver '%s' returned after %f secs \n", self->name, self->solvingTime / 1000.0);
}

SatResultCode SatSolver_solve_all_groups(const SatSolver_ptr self) {
    long start = sat_solver_solve_begin(self);
    // One false group is enough to decide the answer, because this solve includes all live groups.
    // The begin and end steps still run, so the model is dropped and the time updated.
    SatResultCode result = Olist_is_empty(self->unsatisfiableGroups) ? self->solve_all_groups(self)
                                                                     : SAT_RESULT_UNSATISFIABLE;
    sat_solver_solve_end(self, start);
    return result;
}

SatResultCode SatSolver_solve_all_groups_assume(const SatSolver_ptr self, Slist_ptr assumptions) {
    long start = sat_solver_solve_begin(self);
    // Unlike the solve above, this one always reaches the slot; SatZsat checks the permanent group
    // there itself.
    SatResultCode result = self->solve_all_groups_assume(self, assumptions);
    sat_solver_solve_end(self, start);
    return result;
}

Slist_ptr SatSolver_get_model(const SatSolver_ptr self) {
    // Built at most once per solve, from the values the engine holds at the first request. The
    // solver keeps the list, so callers must not destroy it.
    if (self->model == nullptr) self->model = self->make_model(self);
    return self->model;
}

Slist_ptr SatSolver_get_conflicts(const SatSolver_ptr self) { return self->get_conflicts(self); }

int SatSolver_get_cnf_var(const SatSolver_ptr self, int var) { return self->get_cnf_var(self, var); }

void SatSolver_set_random_mode(SatSolver_ptr self, double seed) { self->set_random_mode(self, seed); }

void SatSolver_set_polarity_mode(SatSolver_ptr self, int mode) { self->set_polarity_mode(self, mode); }

int SatSolver_get_polarity_mode(const SatSolver_ptr self) { return self->get_polarity_mode(self); }

const char* SatSolver_get_name(const SatSolver_ptr self) { return self->name; }

long SatSolver_get_last_solving_time(const SatSolver_ptr self) { return self->solvingTime; }

SatSolverItpGroup SatSolver_curr_itp_group(const SatSolver_ptr self) { return self->curr_itp_group(self); }

SatSolverItpGroup SatSolver_new_itp_group(const SatSolver_ptr self) {
    // Set before the slot is called and left set from then on. It changes how
    // SatSolver_set_polarity treats a false constant.
    self->interpolation = true;
    return self->new_itp_group(self);
}

void* SatSolver_extract_interpolant(const SatSolver_ptr self, int nof_ga_groups, SatSolverItpGroup* ga_groups,
                                    void* manager) {
    return self->extract_interpolant(self, nof_ga_groups, ga_groups, manager);
}

void SatSolver_set_termination_test(SatSolver_ptr self, SatTerminationTest test, void* data) {
    if (self->set_termination_test != nullptr) self->set_termination_test(self, test, data);
}
