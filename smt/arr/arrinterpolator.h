// Partial interpolants of array lemmas. The lemma is rebuilt from its
// proof and its atoms coloured: a lemma wholly on one side gives true or
// false; one that mixes A-local and B-local atoms is split into its two
// sides and handed to the equality-substitution interpolator, and when
// that finds none (reads and stores across the sides), the interpolant is
// made of literals over the lemma's common terms that one side implies
// and that refute the other, every step decided by a private solver.
// Extensionality lemmas are coloured through their witness index, which
// takes the side of the two arrays.
//
// Inside a sub-proof that resolves on mixed interface equalities, a lemma
// that assumes a recorded split equality a = b is restated with its two
// halves a = c and b = c (transitivity keeps it valid); a lemma whose
// atoms are all coloured for the cut is used as it is; a lemma proving an
// equality a = b of an A-local and a B-local term is split into the lemmas
// for a = c and b = c when a common term c of the lemma follows equal to a
// from its other literals.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/utils/exception.h"

#include <string>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
class TermManager;

namespace proof {
class Proof;
}

namespace itp {
class TheoryAtomClassifier;
class EqItpMap;
}

namespace arr {

class LemmaProof;

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    explicit Interpolator(TermManager *mgr) : term_manager(mgr) {}
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, LemmaProof *p);
    const Term_ *get_trivial_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma);
    const Term_ *get_trivial_interpolant(itp::TheoryAtomClassifier *c, const Term_ *t1, const Term_ *t2);

private:
    const Term_ *get_checked_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &a,
                                         const std::vector<TheoryLit> &b);
    TermManager *term_manager;
};

} // namespace arr
} // namespace trux
