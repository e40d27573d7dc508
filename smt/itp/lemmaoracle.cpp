// The lemma oracle of the interpolators: its answers come from a private
// solver that the environment provides; what it gives out as an interpolant
// is checked here.
#include "smt/itp/lemmaoracle.h"

#include "base/ScopeGuard.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

#include <unordered_set>

namespace trux {
namespace itp {

namespace {

// Puts the interpolators' questions to a private solver, charges their work to the registered
// bounds, and gives out an interpolant only after checking it. unsat goes through check and check
// through model_values, which does the counting; interpolant asks the solver directly and counts
// that question itself. The maker stored here must be set before an oracle is constructed.
LemmaOracleSolverMaker solver_maker = nullptr;

// Set while an interpolant is computed: the private solver's own
// interpolation does not ask for further private solvers.
int nesting = 0;

// Adds to out without clearing it, so that interpolant can gather the symbols of several formulas
// in one set. Interpreted symbols are left out and so never disqualify an interpolant.
void symbols_of(TermManager *m, const Term_ *t, std::unordered_set<const Symbol *> &out)
{
    std::vector<const Term_ *> stack{t};
    std::unordered_set<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (!m->is_interpreted(u->symbol))
            out.insert(u->symbol);
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
}

} // namespace

void LemmaOracle::set_solver_maker(LemmaOracleSolverMaker make)
{
    solver_maker = make;
}

LemmaOracle::LemmaOracle(TermManager *m) : mgr(m)
{
    if (!solver_maker)
        throw Exception("internal error: the lemma oracle has no solver (no environment was made)");
    solver = solver_maker(m);
}

LemmaOracle::~LemmaOracle() = default;

int LemmaOracle::check(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                       std::vector<int> &values)
{
    std::vector<const Term_ *> terms;
    int r = model_values(fs, watch, terms);
    // Entries stay -1 where terms is shorter than watch, or where a value is neither the true nor
    // the false term.
    values.assign(watch.size(), -1);
    for (size_t i = 0; i < terms.size(); ++i)
        values[i] = terms[i] == mgr->true_term ? 1 : terms[i] == mgr->false_term ? 0 : -1;
    return r;
}

void LemmaOracle::counted(uint64_t before)
{
    // With work() at 100 before and 130 after, each bound gains 30. Bounds are not owned and must
    // outlive the questions.
    const uint64_t spent = solver->work() - before;
    for (WorkBound *b : bounds)
        b->used += spent;
}

int LemmaOracle::model_values(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                              std::vector<const Term_ *> &values)
{
    const uint64_t before = solver->work();
    int r = solver->model_values(fs, watch, values);
    counted(before);
    return r;
}

bool LemmaOracle::unsat(const std::vector<const Term_ *> &fs)
{
    std::vector<int> none;
    return check(fs, {}, none) == 0;
}

const Term_ *LemmaOracle::interpolant(const std::vector<const Term_ *> &a, const std::vector<const Term_ *> &b)
{
    if (nesting > 0)
        return nullptr;
    // The count is shared by all oracles, so another oracle asked meanwhile also returns null.
    ScopedValue nest(nesting, nesting + 1);
    const uint64_t before = solver->work();
    const Term_ *I = solver->interpolant(a, b);
    counted(before);
    if (!I)
        return nullptr;
    std::unordered_set<const Symbol *> sa, sb, si;
    for (const Term_ *f : a)
        symbols_of(mgr, f, sa);
    for (const Term_ *f : b)
        symbols_of(mgr, f, sb);
    symbols_of(mgr, I, si);
    // With a over x, y and b over y, z, only y may occur in I.
    for (const Symbol *s : si)
        if (!sa.count(s) || !sb.count(s))
            return nullptr;
    std::vector<const Term_ *> q = a;
    q.push_back(mgr->make_not(I));
    // No answer counts as a failed check, so an undecided candidate is dropped.
    if (!unsat(q))
        return nullptr;
    q = b;
    q.push_back(I);
    if (!unsat(q))
        return nullptr;
    return I;
}

} // namespace itp
} // namespace trux
