// Lemma templates for the abstract multiplication. Each list is built in a
// fixed order so that runs repeat exactly.
#include "ic3smt/axioms.h"

#include "smt/terms/termmanager.h"

namespace trux::ic3 {

const Term_ *FunctionAxioms::make_leq(const Term_ *a, const Term_ *b) { return manager->make_leq(a, b); }

// Written as the negation of a <= b, which is exact because numbers are totally ordered.
const Term_ *FunctionAxioms::make_gt(const Term_ *a, const Term_ *b) { return manager->make_not(make_leq(a, b)); }

const Term_ *FunctionAxioms::make_num(const QNumber &q) { return manager->make_number(q); }

// Joins truth values by iff and numbers by equality, so the lemmas below can write equivalences
// such as (t = y) = (x = 1 or y = 0) with one call. Only a is inspected; both sides must have the
// same type.
const Term_ *FunctionAxioms::make_eq(const Term_ *a, const Term_ *b)
{
    if (a->symbol->get_output_type() == manager->bool_type) return manager->make_iff(a, b);
    return manager->make_equal(a, b);
}

const Term_ *FunctionAxioms::make_impl(const Term_ *a, const Term_ *b)
{
    return manager->make_or(manager->make_not(a), b);
}

const Term_ *FunctionAxioms::make_abs(const Term_ *u)
{
    return manager->make_term_ite(make_geq(u, make_num(QNumber(0L))), u,
                                  manager->make_times(make_num(QNumber(-1L)), u));
}

// Applies the uninterpreted symbol, so the result has no built-in meaning; the lemmas supply what
// is known of it.
const Term_ *FunctionAxioms::fun_app(const Term_ *u) { return manager->make_uninterpreted_function(symbol, {u}); }

const Term_ *FunctionAxioms::fun_app(const Term_ *u, const Term_ *v)
{
    return manager->make_uninterpreted_function(symbol, {u, v});
}

const Term_ *FunctionAxioms::slope_line_formula(const Term_ *arg, const QNumber &m, const QNumber &q)
{
    return manager->make_plus(manager->make_times(make_num(m), arg), make_num(q));
}

// The line through (x0, y0) with slope m. For x0 = 2, y0 = 4, m = 4 the intercept is 4 - 8 = -4,
// and 4x - 4 is 4 again at x = 2.
const Term_ *FunctionAxioms::make_tangent(const Term_ *app, const QNumber &x0, const QNumber &y0, const QNumber &m)
{
    return slope_line_formula(app->children[0], m, y0 - m * x0);
}

const Term_ *FunctionAxioms::make_secant(const Term_ *app, const QNumber &x1, const QNumber &y1, const QNumber &x2,
                                         const QNumber &y2)
{
    // x1 and x2 must differ, or the slope divides by zero. Points (1, 1) and (3, 9) give slope 4
    // and intercept -3.
    QNumber m = (y2 - y1) / (x2 - x1);
    return slope_line_formula(app->children[0], m, y1 - m * x1);
}

// --- multiplication ----------------------------------------------------------------------------

namespace {
const Term_ *neg(TermManager *tm, const Term_ *t) { return tm->make_times(tm->make_number(QNumber(-1L)), t); }
} // namespace

std::vector<const Term_ *> MultAxioms::make_initial_axioms(const Term_ *t)
{
    std::vector<const Term_ *> out;
    auto append = [&out](const std::vector<const Term_ *> &v) { out.insert(out.end(), v.begin(), v.end()); };
    if (use_commutative) append(make_commutative_lemma(t));
    if (use_sign) append(make_sign_lemma(t));
    if (use_zero) append(make_zero_lemma(t));
    if (use_neutral) append(make_neutral_lemma(t));
    if (use_proportionality) append(make_propotionality_lemma(t));
    return out;
}

std::vector<const Term_ *> MultAxioms::make_commutative_lemma(const Term_ *t)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    // For x * x the swapped product is the same term, and the lemma would say nothing.
    if (x == y) return {};
    return {make_eq(t, fun_app(y, x))};
}

// States t = (-x)(-y), t = -((-x)y) and t = -(x(-y)); with x = 2, y = -3 all three give -6.
std::vector<const Term_ *> MultAxioms::make_sign_lemma(const Term_ *t)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    return {make_eq(t, fun_app(neg(tm, x), neg(tm, y))), make_eq(t, neg(tm, fun_app(neg(tm, x), y))),
            make_eq(t, neg(tm, fun_app(x, neg(tm, y))))};
}

std::vector<const Term_ *> MultAxioms::make_zero_lemma(const Term_ *t)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *zero = make_num(QNumber(0L));
    // These two lead from a zero factor to a zero product, so the later clause on t = 0 needs only
    // the way back to the factors.
    std::vector<const Term_ *> out{make_eq(fun_app(zero, y), zero), make_eq(fun_app(x, zero), zero)};
    if (x == y) {
        out.push_back(make_impl(make_eq(t, zero), make_eq(x, zero)));
        // A square is positive exactly when x is not 0. No clause for t < 0 is needed, as x = 0
        // already gives t = 0.
        out.push_back(make_eq(make_gt(t, zero), tm->make_or(make_gt(x, zero), make_lt(x, zero))));
        return out;
    }
    out.push_back(make_impl(make_eq(t, zero), tm->make_or(make_eq(x, zero), make_eq(y, zero))));
    // Equivalences, not implications: the signs of the factors fix the sign of t, and the sign of
    // t in turn restricts the factors.
    out.push_back(make_eq(make_gt(t, zero), tm->make_or(tm->make_and(make_gt(x, zero), make_gt(y, zero)),
                                                        tm->make_and(make_lt(x, zero), make_lt(y, zero)))));
    out.push_back(make_eq(make_lt(t, zero), tm->make_or(tm->make_and(make_gt(x, zero), make_lt(y, zero)),
                                                        tm->make_and(make_lt(x, zero), make_gt(y, zero)))));
    return out;
}

std::vector<const Term_ *> MultAxioms::make_neutral_lemma(const Term_ *t)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *zero = make_num(QNumber(0L)), *one = make_num(QNumber(1L));
    // t = y holds exactly when x = 1 or y = 0: 1 * 5 = 5, and x * 0 = 0 whatever x is.
    std::vector<const Term_ *> out{make_eq(make_eq(t, y), tm->make_or(make_eq(x, one), make_eq(y, zero)))};
    if (x != y) out.push_back(make_eq(make_eq(t, x), tm->make_or(make_eq(y, one), make_eq(x, zero))));
    return out;
}

// Compares |t| with the size of a factor: |t| >= |y| exactly when |x| >= 1 or y = 0. With x = 1/2
// and y = 4, |t| = 2 is below 4, so the first equivalence is false on both sides and the second
// true on both.
std::vector<const Term_ *> MultAxioms::make_propotionality_lemma(const Term_ *t)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *zero = make_num(QNumber(0L)), *one = make_num(QNumber(1L));
    const Term_ *at = make_abs(t), *ax = make_abs(x), *ay = make_abs(y);
    std::vector<const Term_ *> out{
        make_eq(make_geq(at, ay), tm->make_or(make_geq(ax, one), make_eq(y, zero))),
        make_eq(make_leq(at, ay), tm->make_or(make_leq(ax, one), make_eq(y, zero)))};
    if (x != y) {
        out.push_back(make_eq(make_geq(at, ax), tm->make_or(make_geq(ay, one), make_eq(x, zero))));
        out.push_back(make_eq(make_leq(at, ax), tm->make_or(make_leq(ay, one), make_eq(x, zero))));
    }
    return out;
}

// A product of a term with itself cannot be negative, so it serves as its own absolute value and
// the case split is saved.
const Term_ *MultAxioms::make_abs(const Term_ *u)
{
    if (u->symbol == symbol && u->arity() == 2 && u->children[0] == u->children[1]) return u;
    return FunctionAxioms::make_abs(u);
}

// The plane b * x + a * y - a * b. The product minus the plane is (x - a)(y - b), so both agree
// where x = a or y = b, and the sign of that difference drives the tangent lemmas.
const Term_ *MultAxioms::make_tangent_plane(const Term_ *t, const QNumber &a, const QNumber &b)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *sum = tm->make_plus(tm->make_times(make_num(b), x), tm->make_times(make_num(a), y));
    return tm->make_plus(sum, tm->make_times(make_num(QNumber(-1L)), make_num(a * b)));
}

std::vector<const Term_ *> MultAxioms::make_tangent_lemma(const Term_ *t, const QNumber &a, const QNumber &b)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *na = make_num(a), *nb = make_num(b);
    // With one factor fixed to a number the product is linear, so the symbol can be pinned exactly
    // along x = a and y = b.
    std::vector<const Term_ *> out{make_eq(fun_app(na, y), tm->make_times(na, y))};
    if (!(x == y && a == b)) out.push_back(make_eq(fun_app(x, nb), tm->make_times(nb, x)));
    const Term_ *p = make_tangent_plane(t, a, b);
    if (x != y) {
        // Factors on opposite sides of (a, b) put t below the plane, on the same side above it.
        // For a = 2, b = 3, the point (1, 4) gives 4 < 5 and (1, 1) gives 1 > -1.
        out.push_back(make_impl(tm->make_and(make_lt(x, na), make_gt(y, nb)), make_lt(t, p)));
        out.push_back(make_impl(tm->make_and(make_gt(x, na), make_lt(y, nb)), make_lt(t, p)));
        out.push_back(make_impl(tm->make_and(make_lt(x, na), make_lt(y, nb)), make_gt(t, p)));
        out.push_back(make_impl(tm->make_and(make_gt(x, na), make_gt(y, nb)), make_gt(t, p)));
        return out;
    }
    const Term_ *pa = make_tangent_plane(t, a, a);
    out.push_back(make_impl(make_lt(x, na), make_gt(t, pa)));
    out.push_back(make_impl(make_gt(x, na), make_gt(t, pa)));
    // With a = b, p is the tangent just used and there is no interval between the points to
    // describe.
    if (a == b) return out;
    const Term_ *pb = make_tangent_plane(t, b, b);
    out.push_back(make_impl(make_lt(y, nb), make_gt(t, pb)));
    out.push_back(make_impl(make_gt(y, nb), make_gt(t, pb)));
    // Here p is the chord through both points, and the square is below it exactly between them: a
    // = 1, b = 3, x = 2 gives 4 < 5. The order of a and b decides which is the lower end.
    if (a < b) {
        out.push_back(make_eq(tm->make_and(make_gt(x, na), make_lt(y, nb)), make_lt(t, p)));
    } else {
        out.push_back(make_eq(tm->make_and(make_lt(x, na), make_gt(y, nb)), make_lt(t, p)));
    }
    return out;
}

// Compares t1 = p1 * q1 with t2 = p2 * q2, pairing p1 with p2 and q1 with q2, and appends the
// lemmas to out.
void MultAxioms::monotone_group(const Term_ *t1, const Term_ *t2, const Term_ *p1, const Term_ *p2,
                                const Term_ *q1, const Term_ *q2, std::vector<const Term_ *> &out)
{
    TermManager *tm = manager;
    const Term_ *zero = make_num(QNumber(0L));
    const Term_ *c = nullptr, *u1 = nullptr, *u2 = nullptr;
    if (p1 == p2) {
        c = p1, u1 = q1, u2 = q2;
    } else if (q1 == q2) {
        c = q1, u1 = p1, u2 = p2;
    }
    if (c) {
        // The sign of the shared factor c keeps or turns the order: u1 = 1, u2 = 3 gives 2 <= 6
        // for c = 2 and -2 >= -6 for c = -2. The strict forms need c nonzero, because c = 0 makes
        // both products 0.
        out.push_back(make_impl(tm->make_and(make_leq(u1, u2), make_geq(c, zero)), make_leq(t1, t2)));
        out.push_back(make_impl(tm->make_and(make_leq(u1, u2), make_leq(c, zero)), make_geq(t1, t2)));
        out.push_back(make_impl(tm->make_and(make_lt(u1, u2), make_gt(c, zero)), make_lt(t1, t2)));
        out.push_back(make_impl(tm->make_and(make_lt(u1, u2), make_lt(c, zero)), make_gt(t1, t2)));
        return;
    }
    // Without a shared factor only sizes can be compared: 2 * 3 and -4 * 5 give 6 <= 20 in
    // absolute value, although 6 > -20.
    const Term_ *ap1 = make_abs(p1), *ap2 = make_abs(p2);
    const Term_ *aq1 = make_abs(q1), *aq2 = make_abs(q2);
    const Term_ *at1 = make_abs(t1), *at2 = make_abs(t2);
    out.push_back(make_impl(tm->make_and(make_leq(ap1, ap2), make_leq(aq1, aq2)), make_leq(at1, at2)));
    // The strict form needs the other pair nonzero: with q1 = q2 = 0 both products are 0 whatever
    // p1 and p2 are.
    out.push_back(make_impl(tm->make_and(tm->make_and(make_lt(ap1, ap2), make_leq(aq1, aq2)),
                                         tm->make_and(tm->make_not(make_eq(q1, zero)), tm->make_not(make_eq(q2, zero)))),
                            make_lt(at1, at2)));
    out.push_back(make_impl(tm->make_and(tm->make_and(make_lt(aq1, aq2), make_leq(ap1, ap2)),
                                         tm->make_and(tm->make_not(make_eq(p1, zero)), tm->make_not(make_eq(p2, zero)))),
                            make_lt(at1, at2)));
}

std::vector<const Term_ *> MultAxioms::make_monotone_lemma(const Term_ *t1, const Term_ *t2)
{
    std::vector<const Term_ *> out;
    if (t1 == t2) return out;
    const Term_ *x1 = t1->children[0], *y1 = t1->children[1];
    const Term_ *x2 = t2->children[0], *y2 = t2->children[1];
    // Squares are ordered exactly as the sizes of their roots, so equivalences can replace
    // implications: |-2| <= |3| and 4 <= 9.
    if (x1 == y1 && x2 == y2) {
        const Term_ *ax1 = make_abs(x1), *ax2 = make_abs(x2);
        const Term_ *at1 = make_abs(t1), *at2 = make_abs(t2);
        out.push_back(make_eq(make_leq(ax1, ax2), make_leq(at1, at2)));
        out.push_back(make_eq(make_lt(ax1, ax2), make_lt(at1, at2)));
        return out;
    }
    // Both pairings are tried because the order of factors carries no meaning. For f(a, b) and
    // f(b, c) the first finds nothing shared, while the second pairs b with b and gets the signed
    // lemmas.
    monotone_group(t1, t2, x1, x2, y1, y2, out);
    monotone_group(t1, t2, x1, y2, y1, x2, out);
    return out;
}

// --- exponential -------------------------------------------------------------------------------

const Term_ *secant_range(FunctionAxioms &ax, const Term_ *x, const QNumber &x1, const QNumber &x2)
{
    TermManager *tm = ax.manager;
    QNumber zero(0L);
    const QNumber &lo = x1 < x2 ? x1 : x2, &hi = x1 < x2 ? x2 : x1;
    // An end at 0 is left out because exp(0) = 1 and sin(0) = 0 are rational: a secant through the
    // exact value meets the curve there, and the strict comparison the callers attach would fail.
    // Points 2 and 0 give 0 < x <= 2.
    const Term_ *l = lo == zero ? ax.make_gt(x, ax.make_num(lo)) : ax.make_geq(x, ax.make_num(lo));
    const Term_ *h = hi == zero ? ax.make_lt(x, ax.make_num(hi)) : ax.make_leq(x, ax.make_num(hi));
    return tm->make_and(l, h);
}

std::vector<const Term_ *> ExpAxioms::make_initial_axioms(const Term_ *t)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0];
    const Term_ *zero = make_num(QNumber(0L)), *one = make_num(QNumber(1L));
    std::vector<const Term_ *> out;
    if (use_lower_bound) out.push_back(make_gt(t, zero));
    if (use_zero) {
        out.push_back(make_eq(fun_app(zero), one));
        out.push_back(make_eq(make_eq(x, zero), make_eq(t, one)));
        out.push_back(make_eq(make_lt(x, zero), make_lt(t, one)));
        // x + 1 is the tangent at 0, which exp meets there and exceeds elsewhere.
        out.push_back(make_eq(tm->make_not(make_eq(x, zero)), make_gt(t, tm->make_plus(x, one))));
    }
    return out;
}

std::vector<const Term_ *> ExpAxioms::make_tangent_lemma(const Term_ *t, const QNumber &x0, const Bounds &value,
                                                         const Bounds &slope)
{
    // Uses the lower bounds of value and slope. When both are the same m, the line is m * (x - x0
    // + 1), which stays under the convex curve.
    const Term_ *l = make_tangent(t, x0, value.first, slope.first);
    QNumber intercept = value.first - slope.first * x0;
    // An intercept of 1 means the line meets the curve at x = 0, where only >= holds; x0 = 0 with
    // value and slope 1 gives x + 1.
    if (intercept == QNumber(1L)) return {make_geq(t, l)};
    return {make_gt(t, l)};
}

std::vector<const Term_ *> ExpAxioms::make_secant_lemma(const Term_ *t, const QNumber &x1, const Bounds &b1,
                                                        const QNumber &x2, const Bounds &b2)
{
    const Term_ *r = secant_range(*this, t->children[0], x1, x2);
    // A chord of a convex curve lies above it between its ends, so the secant goes through the
    // upper bounds.
    return {make_impl(r, make_lt(t, make_secant(t, x1, b1.second, x2, b2.second)))};
}

std::vector<const Term_ *> ExpAxioms::make_monotone_lemma(const Term_ *t1, const Term_ *t2)
{
    return {make_eq(make_lt(t1->children[0], t2->children[0]), make_lt(t1, t2))};
}

// --- pi ------------------------------------------------------------------------------------------

std::vector<const Term_ *> PiAxioms::make_initial_axioms(const Term_ *p)
{
    // 333/106 = 3.141509... and 355/113 = 3.1415929... enclose pi; both comparisons are strict, as
    // pi is irrational.
    return {make_lt(p, make_num(QNumber(355L, 113L))), make_gt(p, make_num(QNumber(333L, 106L)))};
}

std::vector<const Term_ *> PiAxioms::make_bounds(const Term_ *p, const Bounds &b)
{
    return {manager->make_and(make_gt(p, make_num(b.first)), make_lt(p, make_num(b.second)))};
}

// --- sine ----------------------------------------------------------------------------------------

const Term_ *SinAxioms::pi() { return manager->make_constant(pi_symbol); }

// pi is a symbolic constant, so pi/2 is a rational times that constant and stays linear.
const Term_ *SinAxioms::pi_times(const QNumber &q) { return manager->make_times(pi(), make_num(q)); }

std::vector<const Term_ *> SinAxioms::make_initial_axioms(const Term_ *t)
{
    std::vector<const Term_ *> out;
    if (use_bound) {
        out.push_back(make_leq(t, make_num(QNumber(1L))));
        out.push_back(make_geq(t, make_num(QNumber(-1L))));
    }
    if (use_zero) out.push_back(make_eq(fun_app(make_num(QNumber(0L))), make_num(QNumber(0L))));
    return out;
}

std::vector<const Term_ *> SinAxioms::make_shift_initial_axioms(const Term_ *t)
{
    TermManager *tm = manager;
    // The lemmas count on s lying in [-pi, pi), which make_shift_invariant states. At s = 3/2 pi,
    // for example, s > 0 but sin(s) = -1, against the first phase clause.
    const Term_ *s = t->children[0];
    const Term_ *zero = make_num(QNumber(0L));
    const Term_ *mpi = neg(tm, pi());
    std::vector<const Term_ *> out;
    if (use_symmetry) out.push_back(make_eq(t, neg(tm, fun_app(neg(tm, s)))));
    if (use_phase) {
        out.push_back(make_eq(make_gt(s, zero), make_gt(t, zero)));
        out.push_back(make_eq(tm->make_and(make_gt(s, mpi), make_lt(s, zero)), make_lt(t, zero)));
    }
    if (use_zero) {
        out.push_back(make_eq(make_gt(s, zero), make_lt(t, s)));
        out.push_back(make_eq(make_lt(s, zero), make_gt(t, s)));
    }
    if (use_pi) {
        // Tangents at pi and -pi. The first needs no guard, as s stays below pi; the second is an
        // equivalence because s = -pi is in range and meets its line.
        out.push_back(make_lt(t, tm->make_plus(neg(tm, s), pi())));
        out.push_back(make_eq(make_gt(s, mpi), make_gt(t, tm->make_plus(neg(tm, s), mpi))));
    }
    if (use_significant_values) {
        const Term_ *one = make_num(QNumber(1L)), *mone = make_num(QNumber(-1L));
        // Lists the arguments inside [-pi, pi) that take each value: 0 is reached at 0 and -pi,
        // with pi itself out of range, and 1/2 at pi/6 and 5/6 pi.
        out.push_back(make_eq(make_eq(t, zero), tm->make_or(make_eq(s, zero), make_eq(s, mpi))));
        out.push_back(make_eq(make_eq(t, one), make_eq(s, pi_times(QNumber(1L, 2L)))));
        out.push_back(make_eq(make_eq(t, mone), make_eq(s, neg(tm, pi_times(QNumber(1L, 2L))))));
        out.push_back(make_eq(make_eq(t, make_num(QNumber(1L, 2L))),
                              tm->make_or(make_eq(s, pi_times(QNumber(1L, 6L))), make_eq(s, pi_times(QNumber(5L, 6L))))));
        out.push_back(make_eq(make_eq(t, make_num(QNumber(-1L, 2L))), tm->make_or(make_eq(s, pi_times(QNumber(-1L, 6L))),
                                                                                  make_eq(s, pi_times(QNumber(-5L, 6L))))));
    }
    return out;
}

std::vector<const Term_ *> SinAxioms::make_tangent_lemma(const Term_ *t, const QNumber &x0, const Bounds &value,
                                                         const Bounds &slope)
{
    const Term_ *x = t->children[0];
    QNumber zero(0L);
    const QNumber &m = slope.second;
    if (x0 == zero) {
        const Term_ *z = make_num(zero);
        return {make_eq(fun_app(z), z), make_eq(make_gt(x, z), make_lt(t, x)), make_eq(make_lt(x, z), make_gt(t, x))};
    }
    // Sine is concave between 0 and pi, so the line is an upper one, through the upper value
    // bound. When it falls it is positive for x <= 0, where sine is not, so no guard is needed;
    // otherwise it can drop below the curve there, hence x > 0.
    if (zero < x0) {
        const Term_ *l = make_tangent(t, x0, value.second, m);
        if (m < zero) return {make_lt(t, l)};
        return {make_impl(make_gt(x, make_num(zero)), make_lt(t, l))};
    }
    // The mirrored case: sine is convex between -pi and 0, so the line is a lower one and takes
    // the lower value bound.
    const Term_ *l = make_tangent(t, x0, value.first, m);
    if (m < zero) return {make_gt(t, l)};
    return {make_impl(make_lt(x, make_num(zero)), make_gt(t, l))};
}

std::vector<const Term_ *> SinAxioms::make_secant_lemma(const Term_ *t, const QNumber &x1, const Bounds &b1,
                                                        const QNumber &x2, const Bounds &b2)
{
    QNumber zero(0L);
    const Term_ *r = secant_range(*this, t->children[0], x1, x2);
    // On the concave side the chord lies under the curve and uses lower bounds; on the convex
    // side, next, it lies above and uses upper bounds.
    if (!(x1 < zero) && !(x2 < zero)) return {make_impl(r, make_gt(t, make_secant(t, x1, b1.first, x2, b2.first)))};
    if (!(zero < x1) && !(zero < x2)) return {make_impl(r, make_lt(t, make_secant(t, x1, b1.second, x2, b2.second)))};
    // Points on opposite sides of 0 give no lemma, as the curvature changes there; callers must
    // accept an empty list.
    return {};
}

std::vector<const Term_ *> SinAxioms::make_monotone_lemma(const Term_ *t1, const Term_ *t2, int zone)
{
    TermManager *tm = manager;
    const Term_ *x1 = t1->children[0], *x2 = t2->children[0];
    // The zones are the stretches where sine is monotone: 0 rises from -pi/2 to pi/2, 1 falls from
    // pi/2 on, and -1 falls from -pi to -pi/2. The lemmas speak of x1 < x2, so the order of the
    // two terms matters.
    switch (zone) {
    case 0:
        return {make_impl(tm->make_and(tm->make_and(make_leq(pi_times(QNumber(-1L, 2L)), x1), make_lt(x1, x2)),
                                       make_leq(x2, pi_times(QNumber(1L, 2L)))),
                          make_lt(t1, t2))};
    case 1:
        return {make_impl(tm->make_and(make_leq(pi_times(QNumber(1L, 2L)), x1), make_lt(x1, x2)), make_gt(t1, t2))};
    case -1:
        return {make_impl(tm->make_and(tm->make_and(make_leq(pi_times(QNumber(-1L)), x1), make_lt(x1, x2)),
                                       make_leq(x2, pi_times(QNumber(-1L, 2L)))),
                          make_gt(t1, t2))};
    default:
        throw Exception("Sin Axioms: invalid zone selected for monotonicity lemma", true);
    }
}

std::vector<const Term_ *> SinAxioms::make_shift_lemma(const Term_ *t, const Term_ *ts, const QNumber &k)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *s = ts->children[0];
    QNumber two(2L), one(1L);
    // Period k covers (2k - 1) pi <= x < (2k + 1) pi and moves x back by 2k pi: for k = 1, x = 5/2
    // pi gives s = pi/2. The half-open range puts x in exactly one period.
    QNumber lo = two * k - one, hi = two * k + one, off = QNumber(0L) - two * k;
    const Term_ *cond = tm->make_and(make_geq(x, tm->make_times(make_num(lo), pi())),
                                     make_lt(x, tm->make_times(make_num(hi), pi())));
    return {make_impl(cond, make_eq(s, tm->make_plus(x, tm->make_times(make_num(off), pi()))))};
}

std::vector<const Term_ *> SinAxioms::make_shift_invariant(const Term_ *t, const Term_ *ts)
{
    TermManager *tm = manager;
    const Term_ *x = t->children[0], *s = ts->children[0];
    const Term_ *mpi = tm->make_times(make_num(QNumber(-1L)), pi());
    // Keeps s within one period and equates the two sines. The last clause is the case k = 0 of
    // make_shift_lemma, where s is x itself; other periods need that lemma.
    return {make_geq(s, mpi), make_lt(s, pi()), make_eq(t, ts),
            make_impl(tm->make_and(make_lt(x, pi()), make_geq(x, mpi)), make_eq(x, s))};
}

} // namespace trux::ic3
