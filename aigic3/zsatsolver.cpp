// The Zsat back end and the two solver factories.
#include "aigic3/zsatsolver.h"

#include <string>

#include "aigic3/proofsat.h"
#include "aigic3/prover.h"

#include "sat/zsat/SimpSolver.h"
#include "sat/zsat/Solver.h"

namespace grendal {

namespace {
// Outside literals are signed and count variables from 1, Zsat counts from 0 and keeps the sign in
// bit 0. So -3 becomes variable 2 with the sign set, toInt 5, and from_zsat turns 5 back into 5 /
// 2 + 1 = 3, negated because 5 is odd. Zero would give variable -1 and must not get here.
inline Zsat::Lit to_zsat(SatLit l) { return Zsat::mkLit((l < 0 ? -l : l) - 1, l < 0); }
inline SatLit from_zsat(Zsat::Lit x) {
    int v = Zsat::toInt(x) / 2 + 1;
    return (Zsat::toInt(x) & 1) ? -v : v;
}
}  // namespace

struct ZsatSolver::Impl {
    Zsat::Solver* solver = nullptr;
    Zsat::SimpSolver* simp_solver = nullptr;  // the same object when simplifying
    // Scratch buffer shared by add_clause and solve_approx; both clear it before use, so nothing
    // may be kept in it between calls.
    Zsat::vec<Zsat::Lit> lits;
    bool pushed = false;
    Zsat::Lit activation = Zsat::lit_Undef;
};

ZsatSolver::ZsatSolver(bool simp_, bool) : simp(simp_), impl(new Impl) {
    if (simp) {
        impl->simp_solver = new Zsat::SimpSolver();
        // Eliminated variables get no model value, so a variable whose value is read later has to
        // be frozen before preprocess().
        impl->simp_solver->extend_model = false;
        impl->solver = impl->simp_solver;
    } else {
        impl->solver = new Zsat::Solver();
    }
    impl->solver->phase_saving = 2;
}

ZsatSolver::~ZsatSolver() {
    // simp_solver is null or an alias of solver, so this one delete covers both modes.
    delete impl->solver;
    delete impl;
}

int ZsatSolver::new_var() {
    Zsat::Var v = simp ? impl->simp_solver->newVar(Zsat::l_Undef, true)
                       : impl->solver->newVar(Zsat::l_Undef, true);
    return v + 1;
}

bool ZsatSolver::add_clause(const std::vector<SatLit>& c) { return add_clause(c, satLit_Undef); }

bool ZsatSolver::add_clause(const std::vector<SatLit>& c, SatLit extra) {
    auto& lits = impl->lits;
    lits.clear();
    for (SatLit l : c) lits.push(to_zsat(l));
    if (extra != satLit_Undef) lits.push(to_zsat(extra));
    // Inside a push the clause holds only while the activation literal is assumed: with activation
    // variable 7, the clause (1, -2) is stored as (1, -2, -7).
    if (impl->pushed) lits.push(~impl->activation);
    return simp ? impl->simp_solver->addClause_(lits) : impl->solver->addClause_(lits);
}

void ZsatSolver::set_frozen(int v, bool b) {
    if (simp) impl->simp_solver->setFrozen(v - 1, b);
}

void ZsatSolver::set_all_frozen(bool b) {
    if (!simp) return;
    for (int v = 0; v < impl->solver->nVars(); ++v) impl->simp_solver->setFrozen(v, b);
}

void ZsatSolver::set_random_seed(int s) { impl->solver->random_seed = (double)s; }

bool ZsatSolver::solve(const std::vector<SatLit>& assumptions) {
    return solve_approx(assumptions, 0) == satValue_True;
}

// The limit is ignored and both budgets are switched off. The activation literal goes in as the
// first assumption, which turns on the clauses added since push().
SatValue ZsatSolver::solve_approx(const std::vector<SatLit>& assumptions, uint64_t) {
    auto& lits = impl->lits;
    Zsat::Solver* s = impl->solver;
    lits.clear();
    if (impl->pushed) lits.push(impl->activation);
    for (SatLit l : assumptions) lits.push(to_zsat(l));
    // Restarting the counters here makes the get_last_ methods report on the latest query alone.
    s->decisions = s->propagations = s->conflicts = 0;
    s->conflict_budget = -1;
    s->propagation_budget = -1;
    lits.copyTo(s->assumptions);
    Zsat::lbool r = simp ? impl->simp_solver->solve_(false, false) : s->solve_();
    return answer(r == Zsat::l_True ? 1 : r == Zsat::l_False ? 0 : -1);
}

SatValue ZsatSolver::answer(int r) {
    if (r == 1) return satValue_True;
    if (r == 0) return satValue_False;
    // Without a budget only the process-wide stop request leaves a query
    // undecided: the engines
    // take an answer that is not "satisfiable" for "unsatisfiable", so the
    // run ends here instead.
    if (impl->solver->stopRequested()) {
        throw Prover::error("interrupted");
    }
    return satValue_Undef;
}

SatValue ZsatSolver::get_model_value(SatLit l) {
    int v = (l < 0 ? -l : l) - 1;
    const auto& model = impl->solver->model;
    // A variable created after the last model was stored lies beyond its end and reads as
    // undefined.
    if (v >= model.size()) return satValue_Undef;
    Zsat::lbool x = model[v];
    if (x == Zsat::l_Undef) return satValue_Undef;
    // For l = -3 with variable 2 true in the model, true != true gives false, the value of the
    // negated literal.
    bool val = (x == Zsat::l_True) != (l < 0);
    return val ? satValue_True : satValue_False;
}

// Adds to the set without clearing it, so the caller passes an empty one to get a single core.
void ZsatSolver::get_unsat_core(SatLitSet& out) {
    const Zsat::LSet& c = impl->solver->conflict;
    for (int i = 0; i < c.size(); ++i) {
        Zsat::Lit x = c[i];
        // The activation literal is internal; the caller never assumed it and could not interpret
        // it.
        if (impl->pushed && Zsat::var(x) == Zsat::var(impl->activation)) continue;
        out.insert(from_zsat(x));
    }
}

// Scopes do not nest, as there is room for one activation literal.
void ZsatSolver::push() {
    impl->pushed = true;
    int v = new_var();
    // Later clauses and assumptions still mention this variable, so elimination must not remove
    // it.
    if (simp) impl->simp_solver->setFrozen(v - 1, true);
    impl->activation = Zsat::mkLit(v - 1, false);
}

void ZsatSolver::pop() {
    impl->pushed = false;
    if (impl->activation != Zsat::lit_Undef) {
        // Releasing the negated literal makes it true for good, which satisfies every clause that
        // add_clause tagged with it.
        if (simp) impl->simp_solver->releaseVar(~impl->activation);
        else impl->solver->releaseVar(~impl->activation);
    }
    impl->activation = Zsat::lit_Undef;
}

void ZsatSolver::preprocess() {
    // Queries run with simplification off, so variables are eliminated here; freeze the needed
    // ones first.
    if (simp) impl->simp_solver->eliminate(false);
}

uint64_t ZsatSolver::get_last_propagations() const { return impl->solver->propagations; }
uint64_t ZsatSolver::get_last_conflicts() const { return impl->solver->conflicts; }
uint64_t ZsatSolver::get_last_decisions() const { return impl->solver->decisions; }

void ZsatSolver::set_random_phase_hint(bool b) { impl->solver->random_polarity = b; }

bool ZsatSolver::add_preferred(int v, SatValue value) {
    impl->solver->addPreferred(v - 1);
    uint8_t pol = value == satValue_False ? 0 : value == satValue_True ? 1 : 2;
    // The byte is stored raw, not through l_True or l_False, so this line depends on the numeric
    // encoding of lbool.
    impl->solver->user_polarity[v - 1] = Zsat::lbool(pol);
    return true;
}

void ZsatSolver::clear_preferred() { impl->solver->clearPreferred(); }

// ---------------------------------------------------------------------------

SatValue SatSolver::solve_approx(const std::vector<SatLit>& assumptions, uint64_t) {
    // This default ignores the limit and never answers undefined.
    return solve(assumptions) ? satValue_True : satValue_False;
}

namespace {
class ZsatSolverFactory : public SatSolverFactory {
public:
    explicit ZsatSolverFactory(bool s) : simp(s) {}
    // The Zsat back end produces no refutation proofs.
    SatSolver* new_satsolver(bool proof) override {
        // Callers asking for proofs must be ready for null.
        if (proof) return nullptr;
        return new ZsatSolver(simp, false);
    }
    bool simp;
};
ZsatSolverFactory zsat_core_factory(false);
ZsatSolverFactory zsat_factory(true);
}  // namespace

// An unknown name gives null. The factories are static objects and must not be deleted; keep the
// names in step with getnames(), which also feeds the version text.
SatSolverFactory* SatSolverFactory::get(const std::string& name) {
    if (name == "zsat") return &zsat_factory;
    if (name == "zsat-core") return &zsat_core_factory;
    return nullptr;
}

std::vector<std::string> SatSolverFactory::getnames() { return {"zsat", "zsat-core"}; }

SatSolver* new_proof_satsolver(const std::string& backend) {
    return backend == "zsat" ? new ProofSatSolver() : nullptr;
}

}  // namespace grendal
