// Tseitin clausification: the post-order labelling walk with flattening
// of unshared chains, direct emission of clauses, and the DPLL clause sink.
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/dpll/tseitincnfgenerator_impl.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

namespace trux {

// ---------------------------------------------------------------- sink

DpllClauseSink::DpllClauseSink(TermManager *mgr, DpllSolver *s, PolarityChecker *pc, bool keep)
    : manager(mgr), solver(s), polarity_checker(pc), keep_unstored(keep)
{
}

// Serves atoms and connectives alike. Only a variable that is new gets counted and given a
// starting phase from the polarity, so later uses of the same term leave its phase alone.
int DpllClauseSink::create_label(const Term_ *t)
{
    int v;
    if (solver->make_proxy(t, &v)) {
        ++num_new_vars;
        if (polarity_checker && solver->initial_phase_from_polarity()) {
            solver->set_phase_cache(v, (*polarity_checker)(t) == POLARITY_NEGATIVE ? l_False : l_True);
        }
    }
    solver->set_problem_var(v, true);
    return v;
}

dpll::Lit DpllClauseSink::add_literal(const Term_ *t, bool negated)
{
    // Each negation stripped flips the sign: not(not a) with negated false comes out as plain a,
    // and no not-term is given a variable here.
    while (t->symbol == manager->not_symbol) {
        t = t->children[0];
        negated = !negated;
    }
    int v = create_label(t);
    ++num_literals;
    dpll::Lit l = dpll::mk_lit(v, negated);
    lits.push_back(l);
    return l;
}

DpllClauseSink::~DpllClauseSink()
{
    release_unstored();
}

void DpllClauseSink::release_unstored()
{
    if (unstored) {
        unstored->destroy();
        unstored = nullptr;
    }
}

dpll::Clause *DpllClauseSink::end_clause()
{
    // Ends the sink's hold on the clause returned by the previous call, whether or not the engine
    // stores the new one.
    release_unstored();
    dpll::Clause *c = solver->add_clause_inplace(lits, false, true);
    if (!c && keep_unstored && !lits.empty()) {
        unstored = dpll::Clause_new(true, 0, lits, false, false);
        return unstored;
    }
    return c;
}

// Pairs with the extern template declaration in the header, so units that include only the header
// link against this instance.
template class TseitinCNFGenerator<DpllClauseSink>;

} // namespace trux
