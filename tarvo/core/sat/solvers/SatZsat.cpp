// SatZsat: literal mapping between CNF and solver numbering, clause groups as
// selector variables, models, conflicts, preferred variables and modes.
#include "tarvo/core/sat/solvers/SatZsat_private.h"

#include <cstdint>
#include <cstdlib>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

// Adapts the Zsat engine to the solver slots. CNF variables get engine variables on first use, and
// two maps translate literals in both directions. A clause group is an engine variable, its
// selector, added as an extra literal to each clause of the group: assuming the selector false
// enforces the clauses, while leaving it free lets the engine satisfy them through it. Solves turn
// the chosen groups into such assumptions, and models and conflicts are translated back to CNF
// literals. The two macros store integers directly in the maps and lists, so no element needs
// freeing.
#define INT_TO_PTR(i) ((void*)(intptr_t)(i))
#define PTR_TO_INT(p) ((int)(intptr_t)(p))

// Maps the variable and then restores the sign. If CNF variable 7 is first seen here and the
// engine returns 3, both maps record the pair, and literal -7 gives -3 now and later. CNF literals
// must not be 0.
static int cnf2zsat(const SatZsat_ptr self, int cnfLiteral) {
    int cnfVar = std::abs(cnfLiteral);
    int zsatVar = PTR_TO_INT(find_assoc(self->cnfVar2zsatVar, INT_TO_PTR(cnfVar)));
    // Zero means not mapped yet, which works because no engine variable is numbered 0. Both maps
    // must be updated together, or models could not be translated back.
    if (zsatVar == 0) {
        zsatVar = Zsat_New_Variable(self->zsatSolver);
        insert_assoc(self->cnfVar2zsatVar, INT_TO_PTR(cnfVar), INT_TO_PTR(zsatVar));
        insert_assoc(self->zsatVar2cnfVar, INT_TO_PTR(zsatVar), INT_TO_PTR(cnfVar));
    }
    return cnfLiteral > 0 ? zsatVar : -zsatVar;
}

static int zsat2cnf(const SatZsat_ptr self, int zsatLiteral) {
    // A variable without a CNF counterpart, such as a group selector, gives 0 whatever its sign;
    // sat_zsat_make_model relies on that.
    int cnfVar = PTR_TO_INT(find_assoc(self->zsatVar2cnfVar, INT_TO_PTR(std::abs(zsatLiteral))));
    return zsatLiteral > 0 ? cnfVar : -cnfVar;
}

static SatClauseGroup permanentGroup(const SatZsat_ptr self) {
    return SatSolver_get_permanent_group(SAT_SOLVER(self));
}

static bool isUnsatGroup(const SatZsat_ptr self, SatClauseGroup group) {
    return Olist_contains(self->unsatisfiableGroups, SAT_GROUP_TO_PTR(group));
}

static void dropConflict(const SatZsat_ptr self) {
    if (self->zsatConflict != nullptr) {
        Slist_destroy(self->zsatConflict);
        self->zsatConflict = nullptr;
    }
}

/* ------------------------------------------------------------ SatSolver */

// A stopped search (-1) is a time-out, never an unsatisfiable answer.
static SatResultCode result_code(int r) {
    if (r == 1) return SAT_RESULT_SATISFIABLE;
    if (r == 0) return SAT_RESULT_UNSATISFIABLE;
    return SAT_RESULT_TIMEOUT;
}

// A solve stopped by the interrupt request ends the running command: its
// caller never sees an answer it could take for a verdict.
static SatResultCode checked_result(SatZsat_ptr self, int r) {
    // Only a stopped search is tested for an interrupt, so a finished answer is still returned
    // when an interrupt arrives late.
    if (r < 0 && Cmd_interrupt_pending()) Cmd_poll_interrupt(EnvObject_get_environment(ENV_OBJECT(self)));
    return result_code(r);
}

static void sat_zsat_set_termination_test(SatSolver_ptr solver, SatTerminationTest test, void* data) {
    Zsat_Set_Termination_Test(SAT_ZSAT(solver)->zsatSolver, test, data);
}

// Stores each clause with the group's selector as an extra literal. With group 9, a clause mapped
// to 4, -5 is stored as 4, -5, 9, which binds only while 9 is false. This adds the clauses that
// define the formula; forcing its value is left to sat_zsat_set_polarity.
static void sat_zsat_add(const SatSolver_ptr solver, const Be_Cnf_ptr cnfProb, SatClauseGroup group) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    bool permanent = group == permanentGroup(self);
    for (Siter it = Slist_first(Be_Cnf_GetClausesList(cnfProb)); !Siter_is_end(it); it = Siter_next(it)) {
        const int* clause = (const int*)Siter_element(it);
        int n = 0;
        while (clause[n] != 0) n++;
        // Keeps at least five places beyond the clause, which leaves room for the selector. With
        // the initial size of 10, a clause of 5 literals fits, while one of 6 needs 11 and grows
        // the buffer to 21. The buffer is filled afterwards, so its old content does not matter.
        if (n >= self->zsatClauseSize - 4) {
            while (self->zsatClauseSize < n + 5) self->zsatClauseSize = self->zsatClauseSize * 2 + 1;
            self->zsatClause = REALLOC(int, self->zsatClause, self->zsatClauseSize);
        }
        for (int i = 0; i < n; i++) self->zsatClause[i] = cnf2zsat(self, clause[i]);
        // The permanent group's number, -1, is a marker and not a selector; appended here it would
        // be read as the negation of engine variable 1.
        if (!permanent) self->zsatClause[n++] = (int)group;
        Zsat_Add_Clause(self->zsatSolver, self->zsatClause, n);
    }
}

static void sat_zsat_set_polarity(const SatSolver_ptr solver, const Be_Cnf_ptr cnfProb, int polarity,
                                  SatClauseGroup group) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    int n = 0;
    // Adds a clause holding only the formula literal, negated for polarity -1, plus the selector
    // if there is one. The polarity must be 1 or -1, since it multiplies the literal. At most two
    // places are used, which the initial buffer already has.
    self->zsatClause[n++] = cnf2zsat(self, polarity * Be_Cnf_GetFormulaLiteral(cnfProb));
    if (group != permanentGroup(self)) self->zsatClause[n++] = (int)group;
    Zsat_Add_Clause(self->zsatSolver, self->zsatClause, n);
}

static void sat_zsat_set_preferred_variables(const SatSolver_ptr solver, const Slist_ptr cnfVars) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    for (Siter it = Slist_first(cnfVars); !Siter_is_end(it); it = Siter_next(it)) {
        int cnfVar = std::abs(PTR_TO_INT(Siter_element(it)));
        // Looks the variable up directly instead of calling cnf2zsat, so a variable the engine has
        // not met is skipped and not created. Preferences should therefore be set after the
        // clauses are added.
        int zsatVar = PTR_TO_INT(find_assoc(self->cnfVar2zsatVar, INT_TO_PTR(cnfVar)));
        // This engine call takes an index one below the variable number used in literals.
        if (zsatVar != 0) Zsat_Set_Preferred_Variable(self->zsatSolver, zsatVar - 1);
    }
}

static void sat_zsat_clear_preferred_variables(const SatSolver_ptr solver) {
    Zsat_Clear_Preferred_Variables(SAT_ZSAT(solver)->zsatSolver);
}

static SatResultCode sat_zsat_solve_groups(const SatIncSolver_ptr solver, const Olist_ptr groups);

static SatResultCode sat_zsat_solve_all_groups(const SatSolver_ptr solver) {
    // The list includes the permanent group, which sat_zsat_solve_groups leaves out of the
    // assumptions.
    return sat_zsat_solve_groups(SAT_INC_SOLVER(solver), solver->existingGroups);
}

// Solves the permanent clauses under the given CNF literals. No group selector is assumed here, so
// clauses of other groups do not constrain the result unless a caller's literals do.
static SatResultCode sat_zsat_solve_all_groups_assume(const SatSolver_ptr solver, Slist_ptr assumptions) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    if (self->model != nullptr) {
        Slist_destroy(self->model);
        self->model = nullptr;
    }
    // The cached conflict belongs to an earlier solve, so it is dropped before any return.
    dropConflict(self);
    if (isUnsatGroup(self, permanentGroup(self))) return SAT_RESULT_UNSATISFIABLE;

    int n = (int)Slist_get_size(assumptions);
    // At least one element is requested, so an empty list does not lead to a zero-sized
    // allocation.
    int* lits = ALLOC(int, n > 0 ? n : 1);
    int i = 0;
    for (Siter it = Slist_first(assumptions); !Siter_is_end(it); it = Siter_next(it))
        lits[i++] = cnf2zsat(self, PTR_TO_INT(Siter_element(it)));
    int r = Zsat_Solve_Assume(self->zsatSolver, n, lits);
    // Freed before checked_result, which may end the running command instead of returning.
    MMfree(lits);
    return checked_result(self, r);
}

// The model lists, from the highest solver variable down, one CNF literal per
// assigned CNF variable; group selectors have no CNF variable and are left out.
static Slist_ptr sat_zsat_make_model(const SatSolver_ptr solver) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    Slist_ptr model = Slist_create();
    int n = Zsat_Nof_Variables(self->zsatSolver);
    for (int i = 1; i <= n; i++) {
        int cnfVar = zsat2cnf(self, i);
        if (cnfVar == 0) continue;
        int value = Zsat_Get_Value(self->zsatSolver, i);
        // With engine variable 3 standing for CNF variable 7, value 1 adds 7 and value 0 adds -7.
        // Value -1 means unassigned, so the variable is missing from the model and callers must
        // not expect every variable in it.
        switch (value) {
        case 1: Slist_push(model, INT_TO_PTR(cnfVar)); break;
        case 0: Slist_push(model, INT_TO_PTR(-cnfVar)); break;
        case -1: break;
        default: UTILS_UNREACHABLE();
        }
    }
    return model;
}

static int sat_zsat_get_cnf_var(const SatSolver_ptr solver, int var) { return zsat2cnf(SAT_ZSAT(solver), var); }

static Slist_ptr sat_zsat_get_conflicts(const SatSolver_ptr solver) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    // The list is built on the first request and then reused. The literals are copied out of the
    // engine and translated to CNF numbering, and the solver keeps ownership of the result.
    if (self->zsatConflict == nullptr) {
        int n = Zsat_Get_Nof_Conflict_Lits(self->zsatSolver);
        int* lits = ALLOC(int, n > 0 ? n : 1);
        Zsat_Get_Conflict_Lits(self->zsatSolver, lits);
        self->zsatConflict = Slist_create();
        for (int i = 0; i < n; i++) Slist_push(self->zsatConflict, INT_TO_PTR(zsat2cnf(self, lits[i])));
        MMfree(lits);
    }
    return self->zsatConflict;
}

static void sat_zsat_set_random_mode(SatSolver_ptr solver, double seed) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    // A seed of exactly 0.0 selects mode 2 and leaves the engine's seed alone; other values set
    // the seed before switching to mode 3. The mode is the same setting that
    // sat_zsat_set_polarity_mode writes, so the last call wins.
    if (seed == 0.0) {
        Zsat_Set_Polarity_Mode(self->zsatSolver, 2);
    } else {
        Zsat_Set_Random_Seed(self->zsatSolver, seed);
        Zsat_Set_Polarity_Mode(self->zsatSolver, 3);
    }
}

static void sat_zsat_set_polarity_mode(SatSolver_ptr solver, int mode) {
    Zsat_Set_Polarity_Mode(SAT_ZSAT(solver)->zsatSolver, mode);
}

static int sat_zsat_get_polarity_mode(const SatSolver_ptr solver) {
    return Zsat_Get_Polarity_Mode(SAT_ZSAT(solver)->zsatSolver);
}

/* --------------------------------------------------------- SatIncSolver */

static SatClauseGroup sat_zsat_create_group(const SatIncSolver_ptr solver) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    // The engine variable serves as the group's identifier. It is not entered in the maps, which
    // keeps it out of models, and it is appended so that the permanent group stays first.
    SatClauseGroup group = Zsat_New_Variable(self->zsatSolver);
    Olist_append(self->existingGroups, SAT_GROUP_TO_PTR(group));
    return group;
}

static void sat_zsat_destroy_group(const SatIncSolver_ptr solver, SatClauseGroup group) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    Olist_remove(self->existingGroups, SAT_GROUP_TO_PTR(group));
    // Without this, a destroyed group that held a false constant would keep making
    // SatSolver_solve_all_groups answer unsatisfiable.
    Olist_remove(self->unsatisfiableGroups, SAT_GROUP_TO_PTR(group));
    // The selector set true satisfies every clause of the group for good.
    int lit = (int)group;
    Zsat_Add_Clause(self->zsatSolver, &lit, 1);
}

static void sat_zsat_move_to_permanent_and_destroy_group(const SatIncSolver_ptr solver, SatClauseGroup group) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    SatClauseGroup permanent = permanentGroup(self);
    // A false constant in the group has to carry over to the permanent group. This is tested
    // before the removals below, which erase the record of it.
    if (isUnsatGroup(self, group) && !isUnsatGroup(self, permanent))
        Olist_prepend(self->unsatisfiableGroups, SAT_GROUP_TO_PTR(permanent));
    Olist_remove(self->existingGroups, SAT_GROUP_TO_PTR(group));
    Olist_remove(self->unsatisfiableGroups, SAT_GROUP_TO_PTR(group));
    // The selector set false makes the group's clauses unconditional.
    int lit = -(int)group;
    // With group 9, a clause stored as 4, -5, 9 is reduced to 4, -5 once -9 is fixed.
    Zsat_Add_Clause(self->zsatSolver, &lit, 1);
    Zsat_simplifyDB(self->zsatSolver);
}

// Assumes the negated selector of each listed group. For groups -1, 9 and 12 the assumptions are
// -9 and -12; the permanent clauses hold without one. Groups that are not listed stay free and do
// not constrain the search.
static SatResultCode sat_zsat_solve_groups(const SatIncSolver_ptr solver, const Olist_ptr groups) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    SatClauseGroup permanent = permanentGroup(self);
    if (isUnsatGroup(self, permanent)) return SAT_RESULT_UNSATISFIABLE;

    int size = Olist_get_size(groups);
    int* assumptions = ALLOC(int, size > 0 ? size : 1);
    int n = 0;
    for (Oiter it = Olist_first(groups); !Oiter_is_end(it); it = Oiter_next(it)) {
        SatClauseGroup group = SAT_PTR_TO_GROUP(Oiter_element(it));
        // A false constant was never given to the engine as a clause, so it must be caught here.
        // The array is released before this early return.
        if (isUnsatGroup(self, group)) {
            MMfree(assumptions);
            return SAT_RESULT_UNSATISFIABLE;
        }
        if (group != permanent) assumptions[n++] = -(int)group;
    }
    int r = Zsat_Solve_Assume(self->zsatSolver, n, assumptions);
    MMfree(assumptions);
    return checked_result(self, r);
}

// Builds the list of live groups that are not in the given one and solves those. Naming the
// permanent group does not switch it off, because its clauses carry no selector. The temporary
// list holds only numbers and is destroyed after the solve.
static SatResultCode sat_zsat_solve_without_groups(const SatIncSolver_ptr solver, const Olist_ptr groups) {
    SatZsat_ptr self = SAT_ZSAT(solver);
    Olist_ptr rest = Olist_create();
    for (Oiter it = Olist_first(self->existingGroups); !Oiter_is_end(it); it = Oiter_next(it))
        if (!Olist_contains(groups, Oiter_element(it))) Olist_append(rest, Oiter_element(it));
    SatResultCode result = sat_zsat_solve_groups(solver, rest);
    Olist_destroy(rest);
    return result;
}

/* ------------------------------------------------------------ lifecycle */

static void sat_zsat_finalize(Object_ptr object, void*) {
    // The record is freed only after deinit, which still reads its fields.
    sat_zsat_deinit(SAT_ZSAT(object));
    MMfree(object);
}

// The base init runs first and fills the slots with stubs, which are then replaced. The
// interpolation slots are not replaced, so calling them stops the program.
void sat_zsat_init(SatZsat_ptr self, TarvoEnv_ptr env, const char* name) {
    sat_inc_solver_init(SAT_INC_SOLVER(self), env, name);
    OBJECT(self)->finalize = sat_zsat_finalize;

    self->add = sat_zsat_add;
    self->set_polarity = sat_zsat_set_polarity;
    self->set_preferred_variables = sat_zsat_set_preferred_variables;
    self->clear_preferred_variables = sat_zsat_clear_preferred_variables;
    self->solve_all_groups = sat_zsat_solve_all_groups;
    self->solve_all_groups_assume = sat_zsat_solve_all_groups_assume;
    self->make_model = sat_zsat_make_model;
    self->get_cnf_var = sat_zsat_get_cnf_var;
    self->get_conflicts = sat_zsat_get_conflicts;
    self->set_random_mode = sat_zsat_set_random_mode;
    self->set_polarity_mode = sat_zsat_set_polarity_mode;
    self->get_polarity_mode = sat_zsat_get_polarity_mode;
    self->set_termination_test = sat_zsat_set_termination_test;

    self->create_group = sat_zsat_create_group;
    self->destroy_group = sat_zsat_destroy_group;
    self->move_to_permanent_and_destroy_group = sat_zsat_move_to_permanent_and_destroy_group;
    self->solve_groups = sat_zsat_solve_groups;
    self->solve_without_groups = sat_zsat_solve_without_groups;

    self->zsatSolver = Zsat_Create();
    self->cnfVar2zsatVar = new_assoc();
    self->zsatVar2cnfVar = new_assoc();
    self->zsatConflict = nullptr;
    // Must match the allocation below, since sat_zsat_add decides from this number when to grow
    // the buffer.
    self->zsatClauseSize = 10;
    self->zsatClause = ALLOC(int, self->zsatClauseSize);
}

// Releases the engine, the maps and the buffers before the base part, in the reverse order of
// init. The record itself is left to the finalizer.
void sat_zsat_deinit(SatZsat_ptr self) {
    MMfree(self->zsatClause);
    free_assoc(self->cnfVar2zsatVar);
    free_assoc(self->zsatVar2cnfVar);
    Zsat_Delete(self->zsatSolver);
    dropConflict(self);
    sat_inc_solver_deinit(SAT_INC_SOLVER(self));
}

SatZsat_ptr SatZsat_create(TarvoEnv_ptr env, const char* name, bool /*enableProof*/) {
    SatZsat_ptr self = ALLOC(SatZsat_TAG, 1);
    sat_zsat_init(self, env, name);
    return self;
}

// Goes through the base destroy, so the messages are logged and the finalizer installed by init
// does the release.
void SatZsat_destroy(SatZsat_ptr self) { SatSolver_destroy(SAT_SOLVER(self)); }
