/*
 * Folds the colours of a lemma's atoms into one status and maps that status to a constant formula
 * or an exception, reading only the clause of the proof.
 */
#include "smt/na/nainterpolator.h"

#include "smt/itp/tclassifier.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace na {

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, NaProof *p)
{
    // p must not be null here; NaSolverInterface::get_theory_interpolant throws first when its
    // cast fails.
    return get_trivial_interpolant(c, p->clause);
}

const Term_ *Interpolator::get_trivial_interpolant(itp::TheoryAtomClassifier *c, const Clause &clause)
{
    using C = itp::TheoryAtomClassifier;
    // A clause whose literals all folded to false holds no atom to colour;
    // it is taken as A's.
    if (clause.empty())
        return mgr->false_term;
    C::status s = c->classify_atom(clause[0].atom());
    for (size_t i = 1; i < clause.size(); ++i) {
        // s holds the common status of literals 0 to i; their signs play no part.
        s = C::get_common_status(s, c->classify_atom(clause[i].atom()));
        if (s == C::AB_MIXED)
            throw error("uncolorable atom found in NA proof: ");
        // UNKNOWN matches neither return below, so control reaches the final throw, which prints
        // the whole clause.
        if (s == C::UNKNOWN)
            break;
    }
    if (s == C::B_LOCAL)
        return mgr->true_term;
    if (s == C::A_LOCAL || s == C::AB_COMMON)
        return mgr->false_term;
    std::ostringstream msg;
    msg << "uncolorable NA lemma: [ ";
    for (const TheoryLit &l : clause)
        msg << (l.negated() ? "(not " : "") << l.atom()->to_str() << (l.negated() ? ")" : "") << " ";
    msg << "]";
    throw Exception(msg.str(), false);
}

} // namespace na
} // namespace trux
