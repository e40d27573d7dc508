// Interpolants of non-linear lemmas. A lemma of the non-linear solver is
// accepted in an interpolation proof only when all its atoms can be
// coloured alike; its partial interpolant is then a constant: true when
// the atoms are B-local, false when they are A-local or common.
#pragma once

#include "smt/na/axioms.h"
#include "smt/utils/exception.h"

#include <sstream>
#include <string>

namespace trux {

class TermManager;

namespace itp {
class TheoryAtomClassifier;
}

namespace na {

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    explicit Interpolator(TermManager *mgr) : mgr(mgr) {}
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, NaProof *p);
    const Term_ *get_trivial_interpolant(itp::TheoryAtomClassifier *c, const Clause &clause);

private:
    TermManager *mgr;
};

} // namespace na
} // namespace trux
