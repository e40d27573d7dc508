// Interpolation by equality substitution, for the theory interpolators
// that call it: one side's positive equalities are asserted in a private
// congruence closure whose classes elect common terms as representatives;
// local constants are rewritten into them. When the A side becomes a
// formula over common symbols it is the interpolant; when the B side does,
// its negation is. Otherwise the procedure does not apply (null).
#pragma once

#include "smt/dpll/allsathook.h"

#include <vector>

namespace trux {

struct Term_;
class TermManager;

namespace itp {

class TheoryAtomClassifier;

class EqSubstInterpolator {
public:
    EqSubstInterpolator(TermManager *mgr, TheoryAtomClassifier *c) : mgr(mgr), classifier(c) {}
    const Term_ *get_interpolant(const std::vector<TheoryLit> &a, const std::vector<TheoryLit> &b);
    bool check_good(const Term_ *t, const std::vector<TheoryLit> &) const { return t != nullptr; }
    bool as_constant(const Term_ *t) const;
    const Term_ *inline_equalities(const std::vector<TheoryLit> &lits);

private:
    TermManager *mgr;
    TheoryAtomClassifier *classifier;
};

} // namespace itp
} // namespace trux
