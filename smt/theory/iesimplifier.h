// The canonical equality atom of two terms, used by theory combination, the
// theory solvers and the interpolators. It bypasses the term manager's usual
// make-time rewriting (which may normalise the two sides) and settles only
// the trivial cases: a = a is true, two numerals compare by value. The
// arguments are put in one fixed order, so the same pair always yields the
// same atom: a numeral goes after an uninterpreted term, otherwise the term
// with the smaller id comes first.
#pragma once

#include "smt/terms/termmanager.h"

namespace trux {

class InterfaceEqSimplifier : public TermSimplifier {
public:
    explicit InterfaceEqSimplifier(TermManager *mgr) : mgr(mgr) {}
    const Term_ *operator()(const Symbol *s, const std::vector<const Term_ *> &args) override;

private:
    TermManager *mgr;
};

const Term_ *make_interface_equality(TermManager *mgr, const Term_ *a, const Term_ *b);

} // namespace trux
