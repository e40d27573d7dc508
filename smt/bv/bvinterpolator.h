// Interpolants of bit-vector lemmas (conflict sets of the lazy bit-vector
// solver). The literals are split by the theory atom classifier into an A
// part and a B part; equality substitution and the integer encoding are
// tried in the order that "theory.bv.interpolation_mode" gives, and the bit
// level comes last and always answers: both parts are bit-blasted into a
// private CDCL engine with proof logging, A and B by separate blasters that
// share only the bits of the uninterpreted terms occurring on both sides,
// and the refutation is interpolated propositionally. Its shared variables
// are bits of shared terms, so the interpolant reads back as a formula over
// those terms ((_ extract i i) t) = #b1.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <vector>

namespace trux {

class TermManager;
struct Term_;

namespace itp {
class TheoryAtomClassifier;
}

namespace bv {

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    Interpolator(TermManager *mgr, const Configuration::Theory::Bv *config) : mgr(mgr), config(config) {}
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma);
    const Term_ *bit_level(const std::vector<TheoryLit> &a, const std::vector<TheoryLit> &b);

    // Debugging aids, which nothing calls. dump_interpolation_problem
    // writes the lemma as an SMT-LIB 2 interpolation query,
    // itp_query.N.smt in the working directory; dump_interpolation_check
    // writes a_implies_itp.N.smt (A and not itp) and b_and_itp.N.smt (B and
    // itp), both unsatisfiable exactly when itp is an interpolant. N counts
    // the calls of each from 1.
    void dump_interpolation_problem(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma);
    void dump_interpolation_check(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma,
                                  const Term_ *itp);

private:
    // The lemma's literals by side (common ones go to B).
    void partition(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma, std::vector<TheoryLit> &a,
                   std::vector<TheoryLit> &b) const;

    TermManager *mgr;
    const Configuration::Theory::Bv *config;
};

} // namespace bv
} // namespace trux
