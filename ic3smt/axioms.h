// Lemma templates of incremental linearization: valid facts about an
// abstracted function (an uninterpreted symbol standing for multiplication)
// instantiated at given applications and rational points. The templates
// build terms only; the refiners decide which instances are due. Every
// number is an exact rational, and every lemma is linear in the function's
// applications and arguments.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/numbers/qnumber.h"

#include <vector>

namespace trux {
struct Symbol;
}

namespace trux::ic3 {

class FunctionAxioms {
public:
    FunctionAxioms(TermManager *tm, const Symbol *f) : manager(tm), symbol(f) {}
    virtual std::vector<const Term_ *> make_initial_axioms(const Term_ *app) = 0;

    const Term_ *make_leq(const Term_ *a, const Term_ *b);
    const Term_ *make_geq(const Term_ *a, const Term_ *b) { return make_leq(b, a); }
    const Term_ *make_gt(const Term_ *a, const Term_ *b);
    const Term_ *make_lt(const Term_ *a, const Term_ *b) { return make_gt(b, a); }
    const Term_ *make_num(const QNumber &q);
    // Equivalence for Boolean terms, equality otherwise.
    const Term_ *make_eq(const Term_ *a, const Term_ *b);
    const Term_ *make_impl(const Term_ *a, const Term_ *b);
    const Term_ *make_abs(const Term_ *u);
    const Term_ *fun_app(const Term_ *u);
    const Term_ *fun_app(const Term_ *u, const Term_ *v);
    // m * arg + q
    const Term_ *slope_line_formula(const Term_ *arg, const QNumber &m, const QNumber &q);

    TermManager *manager;
    const Symbol *symbol;

protected:
    ~FunctionAxioms() = default;
};

// Templates for an abstract multiplication F(x, y).
class MultAxioms : public FunctionAxioms {
public:
    MultAxioms(TermManager *tm, const Symbol *f) : FunctionAxioms(tm, f) {}

    std::vector<const Term_ *> make_initial_axioms(const Term_ *app) override;
    std::vector<const Term_ *> make_commutative_lemma(const Term_ *app);
    std::vector<const Term_ *> make_sign_lemma(const Term_ *app);
    std::vector<const Term_ *> make_zero_lemma(const Term_ *app);
    std::vector<const Term_ *> make_neutral_lemma(const Term_ *app);
    std::vector<const Term_ *> make_propotionality_lemma(const Term_ *app);
    // The tangent plane of x * y at (a, b) bounds the product from one side
    // in each quadrant around the point.
    std::vector<const Term_ *> make_tangent_lemma(const Term_ *app, const QNumber &a, const QNumber &b);
    std::vector<const Term_ *> make_monotone_lemma(const Term_ *app1, const Term_ *app2);

    // The application itself for a square (never negative), else |u|.
    const Term_ *make_abs(const Term_ *u);
    // (b * x + a * y) - a * b
    const Term_ *make_tangent_plane(const Term_ *app, const QNumber &a, const QNumber &b);

    bool use_commutative = false;
    bool use_sign = false;
    bool use_zero = false;
    bool use_neutral = false;
    bool use_proportionality = false;

private:
    void monotone_group(const Term_ *t1, const Term_ *t2, const Term_ *p1, const Term_ *p2, const Term_ *q1,
                        const Term_ *q2, std::vector<const Term_ *> &out);
};

} // namespace trux::ic3
