#include "smt/itp/classifierdpllclausesink.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace itp {

void AtomClassifierSink::begin_clause(bool b) { sink->begin_clause(b); }

int AtomClassifierSink::create_label(const Term_ *t) { return sink->create_label(t); }

dpll::Lit AtomClassifierSink::add_literal(const Term_ *t, bool negated)
{
    const Term_ *a = t;
    while (a->symbol == mgr->not_symbol)
        a = a->children[0];
    int v = classifier->solver->proxy_for_term(a);
    int g = classifier->cur_group;
    // A new atom joins the group before its variable exists; with no
    // group this fails before anything is made.
    if (v < 0)
        classifier->pre_add_atom(classifier->solver->next_var(), -1);
    dpll::Lit l = sink->add_literal(t, negated);
    int w = dpll::var(l);
    // The symbols of a new atom are counted now that it has its term; an
    // atom of an earlier formula joins every group it occurs in.
    if (v < 0 || !classifier->has_atom(w, g))
        classifier->add_atom(w, -1);
    return l;
}

dpll::Clause *AtomClassifierSink::end_clause()
{
    dpll::Clause *c = sink->end_clause();
    if (c)
        classifier->add_clause(c, -1);
    return c;
}

} // namespace itp
} // namespace trux

#include "smt/dpll/tseitincnfgenerator_impl.h"

namespace trux {
template class TseitinCNFGenerator<itp::AtomClassifierSink>;
} // namespace trux
