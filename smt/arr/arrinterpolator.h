// Partial interpolants of array lemmas. The lemma is rebuilt from its
// proof and its atoms coloured: a lemma wholly on one side gives true or
// false; one that mixes A-local and B-local atoms is split into its two
// sides and handed to the equality-substitution interpolator, and when
// that finds none the lemma is refused. Extensionality lemmas are not
// interpolated.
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
    TermManager *term_manager;
};

} // namespace arr
} // namespace trux
