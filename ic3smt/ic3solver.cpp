// Default operations of the IC3 solver interface and the registry of back
// ends (one entry: the SMT back end "parvend").
#include "ic3smt/ic3solver.h"

#include "ic3smt/ic3truxsolver.h"

namespace trux::ic3 {

// Wraps the literal in a vector and goes through the virtual vector overload, so a back end
// implements only that one; the clause's handle is dropped here, unlike in the longer forms.
void IC3SatSolver::add_clause(TheoryLit a)
{
    std::vector<TheoryLit> c{a};
    add_clause(c);
}

const void *IC3SatSolver::add_clause(TheoryLit a, TheoryLit b)
{
    std::vector<TheoryLit> c{a, b};
    return add_clause(c);
}

const void *IC3SatSolver::add_clause(TheoryLit a, TheoryLit b, TheoryLit c)
{
    std::vector<TheoryLit> v{a, b, c};
    return add_clause(v);
}

void IC3SatSolver::enable_model(bool yes) { (void)yes; }

bool IC3SatSolver::add_preferred_for_branching(TheoryLit l)
{
    (void)l;
    return false;
}

// Runs the full solve whatever the limit, so this default never answers l_Undef.
lbool IC3SatSolver::solve_approx(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit)
{
    (void)decision_limit;
    return solve(assumptions) ? l_True : l_False;
}

void IC3SatSolver::set_polarity_info(const Term_ *t, polarity::Polarity p)
{
    (void)t;
    (void)p;
}

SmtAbsRefiner *IC3SolverFactory::new_absrefiner(SmtAbstractor *abstractor, OptionsManager *opts)
{
    (void)abstractor;
    (void)opts;
    return nullptr;
}

namespace {
// Lookups by name share this one static object, so callers must not delete the pointer they get.
IC3TruxSolverFactory parvend_factory;
} // namespace

IC3SolverFactory *IC3SolverFactory::get(const std::string &name)
{
    if (name == "parvend") return &parvend_factory;
    return nullptr;
}

// A name in the options that matches no entry gives null here too.
IC3SolverFactory *IC3SolverFactory::get(OptionsManager *opts) { return get(opts->ic3core.solver); }

// Kept by hand: a back end added to get must be listed here as well.
std::vector<std::string> IC3SolverFactory::get_names() { return {"parvend"}; }

} // namespace trux::ic3
