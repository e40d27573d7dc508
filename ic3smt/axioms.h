// Lemma templates of incremental linearization: valid facts about an
// abstracted function (an uninterpreted symbol standing for multiplication,
// the exponential, the sine, or the constant pi) instantiated at given applications and rational points. The templates
// build terms only; the refiners decide which instances are due. Every
// number is an exact rational, and every lemma is linear in the function's
// applications and arguments.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/qnumber.h"

#include <vector>

namespace trux {
class Logger;
struct Symbol;
}

namespace trux::ic3 {

class FunctionAxioms {
public:
    // The logger is kept for the users; the templates write no log lines.
    FunctionAxioms(Logger *lg, TermManager *tm, const Symbol *f) : logger(lg), manager(tm), symbol(f) {}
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
    // The line through (x0, y0) with slope m over the first argument of app.
    const Term_ *make_tangent(const Term_ *app, const QNumber &x0, const QNumber &y0, const QNumber &m);
    // The line through (x1, y1) and (x2, y2) over the first argument of app
    // (x1 and x2 differ).
    const Term_ *make_secant(const Term_ *app, const QNumber &x1, const QNumber &y1, const QNumber &x2,
                             const QNumber &y2);

    Logger *logger;
    TermManager *manager;
    const Symbol *symbol;

protected:
    ~FunctionAxioms() = default;
};

// Templates for an abstract multiplication F(x, y).
class MultAxioms final : public FunctionAxioms {
public:
    MultAxioms(Logger *lg, TermManager *tm, const Symbol *f) : FunctionAxioms(lg, tm, f) {}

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

// (lower, upper) enclosure of a value.
using Bounds = std::pair<QNumber, QNumber>;

// Templates for an abstract exponential F(x).
class ExpAxioms final : public FunctionAxioms {
public:
    ExpAxioms(Logger *lg, TermManager *tm, const Symbol *f) : FunctionAxioms(lg, tm, f) {}
    std::vector<const Term_ *> make_initial_axioms(const Term_ *app) override;
    std::vector<const Term_ *> make_tangent_lemma(const Term_ *app, const QNumber &x0, const Bounds &value,
                                                  const Bounds &slope);
    std::vector<const Term_ *> make_secant_lemma(const Term_ *app, const QNumber &x1, const Bounds &b1,
                                                 const QNumber &x2, const Bounds &b2);
    std::vector<const Term_ *> make_monotone_lemma(const Term_ *app1, const Term_ *app2);

    bool use_lower_bound = false;
    bool use_zero = false;
};

// Templates for the constant pi.
class PiAxioms final : public FunctionAxioms {
public:
    PiAxioms(Logger *lg, TermManager *tm, const Symbol *pi) : FunctionAxioms(lg, tm, pi) {}
    // pi < 355/113, pi > 333/106 (always, no switch).
    std::vector<const Term_ *> make_initial_axioms(const Term_ *pi) override;
    std::vector<const Term_ *> make_bounds(const Term_ *pi, const Bounds &bounds);
};

// Templates for an abstract sine F(x); pi is the constant of pi_symbol.
class SinAxioms final : public FunctionAxioms {
public:
    SinAxioms(Logger *lg, TermManager *tm, const Symbol *f, const Symbol *pi) : FunctionAxioms(lg, tm, f), pi_symbol(pi) {}
    std::vector<const Term_ *> make_initial_axioms(const Term_ *app) override;
    // For F(s) with s the shifted argument in [-pi, pi).
    std::vector<const Term_ *> make_shift_initial_axioms(const Term_ *app);
    std::vector<const Term_ *> make_tangent_lemma(const Term_ *app, const QNumber &x0, const Bounds &value,
                                                  const Bounds &slope);
    std::vector<const Term_ *> make_secant_lemma(const Term_ *app, const QNumber &x1, const Bounds &b1,
                                                 const QNumber &x2, const Bounds &b2);
    // zone -1, 0 or 1: the monotone pieces [-pi, -pi/2], [-pi/2, pi/2],
    // [pi/2, ...); any other zone raises an exception.
    std::vector<const Term_ *> make_monotone_lemma(const Term_ *app1, const Term_ *app2, int zone);
    // x in [(2k-1) pi, (2k+1) pi) -> s = x - 2k pi
    std::vector<const Term_ *> make_shift_lemma(const Term_ *app, const Term_ *shifted, const QNumber &k);
    std::vector<const Term_ *> make_shift_invariant(const Term_ *app, const Term_ *shifted);

    const Symbol *pi_symbol;
    bool use_bound = false;
    bool use_zero = false;
    bool use_symmetry = false;
    bool use_phase = false;
    bool use_pi = false;
    bool use_significant_values = false;

private:
    const Term_ *pi();
    const Term_ *pi_times(const QNumber &q);
};

// The range condition of a secant between two points: closed, but open at
// an end that is 0.
const Term_ *secant_range(FunctionAxioms &ax, const Term_ *x, const QNumber &x1, const QNumber &x2);

} // namespace trux::ic3
