/*
 * Computes an interpolant from the literals of one conflict proof. The entry point stores the
 * classifier in a member that both routes read, so a direct call to either route uses the
 * classifier of the last get_interpolant call. A null result from the equality route falls through
 * to the interval route, while the interval route throws when it cannot deliver.
 */
#include "smt/fp/fpbvlazyinterpolator.h"

#include "smt/fp/fpbvlazysolver.h"
#include "smt/fp/fpicacdclsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/preprocessing/eqsubstinterpolator.h"
#include "smt/utils/configuration.h"

#include <memory>

namespace trux {
namespace fp {

const Term_ *FpLazyBvInterpolator::get_interpolant(itp::TheoryAtomClassifier *c, FpBvProof *proof)
{
    classifier = c;
    if (eq_inlining) {
        const Term_ *r = get_eq_interpolant(proof);
        if (r) return r;
    }
    return get_interval_interpolant(proof);
}

const Term_ *FpLazyBvInterpolator::get_eq_interpolant(FpBvProof *proof)
{
    itp::EqSubstInterpolator eq(mgr, classifier);
    std::vector<TheoryLit> a, b;
    for (TheoryLit l : proof->lits) {
        // Common atoms are grouped with the B side; any status other than these three throws.
        int s = classifier->classify_atom(l.atom());
        if (s == itp::TheoryAtomClassifier::A_LOCAL)
            a.push_back(l);
        else if (s == itp::TheoryAtomClassifier::B_LOCAL || s == itp::TheoryAtomClassifier::AB_COMMON)
            b.push_back(l);
        else
            throw error("bad status hyp");
    }
    return eq.get_interpolant(a, b);
}

const Term_ *FpLazyBvInterpolator::get_interval_interpolant(FpBvProof *proof)
{
    auto cfg = std::make_unique<Configuration>();
    cfg->proof_generation = true;
    cfg->interpolation = true;
    Configuration::Theory::Fp &fp = cfg->theory.fp;
    fp.mode = 2;
    int a = static_cast<int>(algorithm);
    // Inverts the mapping in FpBvLazySolver::get_theory_interpolant: algorithm 1 becomes mode 2,
    // which that code reads back as algorithm 1.
    fp.interpolation_mode = a == 1 ? 2 : a == 2 ? 4 : 0;
    fp.acdcl_single_propagation_limit = 100;
    // The temporary solver keeps its base's default logger and
    // termination test.
    auto solver = std::make_unique<FpAcdclSolver>(&fp, mgr);
    for (TheoryLit l : proof->lits) {
        solver->tell_atom(l.atom());
        solver->assume(l);
    }
    // A true result means no refutation was found, so there is nothing to interpolate.
    if (solver->check(false)) throw error("Impossible to get an unsat proof with ACDCL");
    proof::Proof *p = solver->get_conflict_proof();
    if (!p) throw error("Impossible to get an interpolant with ACDCL");
    const Term_ *r;
    try {
        r = solver->get_theory_interpolant(classifier, p);
    } catch (...) {
        // The proof is owned here, so it is released on the throwing path too.
        proof::release(p);
        throw;
    }
    proof::release(p);
    if (!r) throw error("Impossible to get an interpolant with ACDCL");
    return r;
}

} // namespace fp
} // namespace trux
