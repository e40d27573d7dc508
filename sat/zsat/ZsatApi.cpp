// Function interface over Zsat::SimpSolver: handle management, translation
// between signed 1-based literals and literal codes, and the polarity modes
// mapped onto the solver's default and random polarity.
#include "sat/zsat/Zsat.h"

#include "sat/zsat/SimpSolver.h"

using Zsat::Lit;
using Zsat::SimpSolver;

namespace {

inline SimpSolver* S(Zsat_ptr s) { return static_cast<SimpSolver*>(s); }

// The sign moves into the flag and the index drops by one: +3 becomes mkLit(2, false) and -3
// becomes mkLit(2, true). Zero must not be passed, as it would take the second branch and yield
// index -1.
inline Lit toSolverLit(int l) {
    return l > 0 ? Zsat::mkLit(l - 1, false) : Zsat::mkLit(-l - 1, true);
}

}  // namespace

Zsat_ptr Zsat_Create() {
    SimpSolver* s = new SimpSolver();
    s->default_polarity = Zsat::l_True;  // polarity mode 1: decide false first
    return s;
}

void Zsat_Delete(Zsat_ptr s) { delete S(s); }

int Zsat_Nof_Variables(Zsat_ptr s) { return S(s)->nVars(); }

int Zsat_Nof_Clauses(Zsat_ptr s) { return (int)S(s)->num_clauses; }

int Zsat_New_Variable(Zsat_ptr s) {
    Zsat::Var v = S(s)->newVar();
    // Freezing keeps the variable usable in clauses and assumptions added after a simplifying
    // solve.
    S(s)->setFrozen(v, true);
    return v + 1;
}

// The literals are translated into a buffer the solver owns and reuses, so it is emptied first;
// the caller's array is only read. A result of 0 means the clause set is already contradictory.
int Zsat_Add_Clause(Zsat_ptr s, int* clause_lits, int num_lits) {
    Zsat::vec<Lit>& buf = S(s)->addBuffer();
    buf.clear();
    for (int i = 0; i < num_lits; i++) buf.push(toSolverLit(clause_lits[i]));
    S(s)->addClause_(buf);
    return S(s)->okay() ? 1 : 0;
}

// 1 satisfiable, 0 unsatisfiable, -1 when an interrupt or the termination
// test stopped the search (never read as unsatisfiable).
static int result_code(Zsat::lbool r) {
    if (r == Zsat::l_True) return 1;
    if (r == Zsat::l_False) return 0;
    return -1;
}

int Zsat_Solve(Zsat_ptr s) {
    SimpSolver* solver = S(s);
    solver->budgetOff();
    // Assumptions stay in the solver between calls, so those left by Zsat_Solve_Assume would
    // otherwise constrain this solve too.
    solver->assumptions.clear();
    return result_code(solver->solve_(true, false));
}

int Zsat_Solve_Assume(Zsat_ptr s, int nof_assumed_lits, int* assumed_lits) {
    SimpSolver* solver = S(s);
    // The qualified name selects the base class version, unlike the plain simplify() call in
    // Zsat_simplifyDB. A contradiction found here answers 0 before any assumption is loaded.
    solver->Zsat::Solver::simplify();
    if (!solver->okay()) return 0;

    solver->assumptions.clear();
    for (int i = 0; i < nof_assumed_lits; i++) solver->assumptions.push(toSolverLit(assumed_lits[i]));
    solver->budgetOff();
    return result_code(solver->solve_(true, false));
}

void Zsat_Set_Termination_Test(Zsat_ptr s, int (*test)(void*), void* data) { S(s)->setTerminationTest(test, data); }

void Zsat_Set_Stop_Flag(const volatile int* flag) { Zsat::Solver::setStopFlag(flag); }

int Zsat_simplifyDB(Zsat_ptr s) { return S(s)->simplify() ? 1 : 0; }

// Numbers start at 1. A result of 0 covers both false and unassigned, while -1 means the number is
// above the variable count.
int Zsat_Get_Value(Zsat_ptr s, int var_num) {
    SimpSolver* solver = S(s);
    if (var_num > solver->nVars()) return -1;
    int idx = var_num - 1;
    if (idx >= solver->model.size()) return 0;  // no model entry: not true
    return solver->model[idx] == Zsat::l_True ? 1 : 0;
}

int Zsat_Get_Nof_Conflict_Lits(Zsat_ptr s) { return S(s)->conflict.size(); }

// Writes each literal with its polarity flipped: a stored mkLit(2, true) comes out as +3, whereas
// toSolverLit turns -3 into it. The array needs room for Zsat_Get_Nof_Conflict_Lits entries.
void Zsat_Get_Conflict_Lits(Zsat_ptr s, int* conflict_lits) {
    const Zsat::LSet& cf = S(s)->conflict;
    for (int i = 0; i < cf.size(); i++) {
        Lit l = cf[i];
        int v = Zsat::var(l) + 1;
        conflict_lits[i] = Zsat::sign(l) ? v : -v;
    }
}

void Zsat_Set_Polarity_Mode(Zsat_ptr s, int mode) {
    SimpSolver* solver = S(s);
    switch (mode) {
    case 0:
        solver->random_polarity = false;
        solver->default_polarity = Zsat::l_False;
        break;
    case 1:
        solver->random_polarity = false;
        solver->default_polarity = Zsat::l_True;
        break;
    case 3:
        solver->random_polarity = true;
        solver->default_polarity = Zsat::l_Undef;
        break;
    // Mode 2 lands here, and so does any unlisted number, which then reads back as 2.
    default:
        solver->random_polarity = false;
        solver->default_polarity = Zsat::l_Undef;
        break;
    }
}

int Zsat_Get_Polarity_Mode(Zsat_ptr s) {
    SimpSolver* solver = S(s);
    // Tested first because mode 3 also leaves default_polarity undefined and would otherwise be
    // reported as 2.
    if (solver->random_polarity) return 3;
    if (solver->default_polarity == Zsat::l_True) return 1;
    if (solver->default_polarity == Zsat::l_False) return 0;
    return 2;
}

void Zsat_Set_Random_Seed(Zsat_ptr s, double seed) { S(s)->random_seed = seed; }

void Zsat_Set_Preferred_Variable(Zsat_ptr s, int var) { S(s)->addPreferred(var); }

void Zsat_Clear_Preferred_Variables(Zsat_ptr s) { S(s)->clearPreferred(); }
