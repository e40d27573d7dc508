// Linear constraints over rationals and their projection: exact
// Fourier-Motzkin elimination of a conjunction, and model-based projection
// (the greatest lower bound in the model is substituted virtually). Both
// first remove a variable that an equality defines by substitution.
#pragma once

#include "smt/numbers/qnumber.h"

#include <map>
#include <vector>

namespace trux {

class TermManager;
struct Term_;

namespace existelim {

struct TermIdLess {
    bool operator()(const Term_ *a, const Term_ *b) const;
};

using ValueMap = std::map<const Term_ *, QNumber, TermIdLess>;

// sum of coeffs[v] * v + k, compared with 0 by op.
struct LinCons {
    enum Op { LE, LT, EQ, NE };
    std::map<const Term_ *, QNumber, TermIdLess> coeffs;
    QNumber k;
    Op op = LE;

    void add(const LinCons &o, const QNumber &factor);
    bool holds(const ValueMap &values) const; // every variable must have a value
    QNumber value(const ValueMap &values) const;
};

// The linear form of an arithmetic term; a subterm that is neither a
// numeral, a sum nor a product with a numeral is a variable of its own.
LinCons linear_form(TermManager *mgr, const Term_ *t);
// The constraint of a literal over an arithmetic atom (an inequality or an
// equality of arithmetic terms); false for any other atom.
bool literal_constraint(TermManager *mgr, const Term_ *atom, bool negated, LinCons &out);
// The formula of a constraint.
const Term_ *constraint_term(TermManager *mgr, const LinCons &c);

// Eliminates the variables (in order) from the conjunction, in place. Exact
// when model is null; otherwise a model-based projection that holds in
// the model (which must satisfy every constraint). A constant constraint
// that holds is dropped; one that fails makes the result the single
// constraint 0 < 0 (false).
void project(std::vector<LinCons> &cons, const std::vector<const Term_ *> &vars, const ValueMap *model);

} // namespace existelim
} // namespace trux
