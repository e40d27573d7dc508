// Lemmas of exp, sin and pi.
//
// Validity of the tangent lines (c a rational point, f an enclosure of the
// function at c, d one of its derivative):
// - exp: the line through (c, first of f) with slope first of d is the
//   tangent of the lower bounding polynomial, below exp; a rounded slope is
//   used only when the line is proven below exp (m < exp(1 - q/m), checked
//   with a lower bound of exp).
// - sin at 0 < c < pi: slope m >= second of d and intercept
//   second of f - (first of d) * c put the line above the true tangent on
//   [0, inf), and sin is concave on [0, pi]; the slope is only rounded up.
//   Symmetrically below the curve for -pi < c < 0, where sin is convex.
#include "smt/na/transaxioms.h"

#include "smt/terms/termmanager.h"

namespace trux {
namespace na {

// --- exp ---------------------------------------------------------------------------

size_t ExpAxioms::emit(std::initializer_list<std::pair<TheoryLit, bool>> lits, bool ok, uint64_t &counter,
                       ClauseList &lemmas, ProofList *proofs)
{
    return emit_clause<ExpLemma>(lits, ok, counter, lemmas, proofs);
}

// Each clause is an implication: a literal paired with true is a premise and enters negated, one
// paired with false is a conclusion. So {eq(x, z), true}, {eq(e, one), false} reads "x = 0 implies
// e = 1". The argument after the literals is the test against the current model, and the results
// of the calls are added up. An equivalence needs two clauses, one for each direction, because a
// model can break either one alone.
size_t ExpAxioms::make_initial_lemma(const Term_ *e, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(e))
        return 0;
    const Term_ *x = e->children[0];
    const Term_ *z = num(0L), *one = num(1L);
    const Term_ *x1 = mgr->make_plus(x, one);
    size_t n = 0;
    // The only fact here without a premise, so the test is a plain comparison: it asks for a
    // definite l_False, and an undetermined comparison does not count as a violation.
    n += emit({{lt(z, e), false}}, cmp(e, z, Op::GT) == l_False, initial, lemmas, proofs);
    n += emit({{eq(x, z), true}, {eq(e, one), false}}, may_conflict(cmp(x, z, Op::EQ), cmp(e, one, Op::EQ)), initial,
              lemmas, proofs);
    n += emit({{eq(e, one), true}, {eq(x, z), false}}, may_conflict(cmp(e, one, Op::EQ), cmp(x, z, Op::EQ)), initial,
              lemmas, proofs);
    n += emit({{lt(x, z), true}, {lt(e, one), false}}, may_conflict(cmp(x, z, Op::LT), cmp(e, one, Op::LT)), initial,
              lemmas, proofs);
    n += emit({{lt(e, one), true}, {lt(x, z), false}}, may_conflict(cmp(e, one, Op::LT), cmp(x, z, Op::LT)), initial,
              lemmas, proofs);
    // x = 0 or e > x + 1, and back.
    n += emit({{eq(x, z), false}, {lt(x1, e), false}}, may_conflict(cmp(x, z, Op::NE), cmp(e, x1, Op::GT)), initial,
              lemmas, proofs);
    // Both literals are negated: the clause reads "not e > x + 1, or x != 0". That is why the
    // model test asks for NE although the literal is an equality.
    n += emit({{lt(x1, e), true}, {eq(x, z), true}}, may_conflict(cmp(e, x1, Op::GT), cmp(x, z, Op::NE)), initial,
              lemmas, proofs);
    return n;
}

// The gap exp(x) - (m*x + q) is least at x = ln m, where it is m - m ln m - q; it is positive
// exactly when ln m < 1 - q/m. Example: m = 3, q = 0 gives t = 1, and the lower bound of exp(1) is
// below 3, so the line is rejected; indeed 3x exceeds exp at x = 1. A line that only touches is
// rejected too: m = 1, q = 1 gives t = 0 with the exact bound 1, and 1 < 1 fails. A false result
// therefore means "not proven", not "crosses".
bool ExpAxioms::no_exp_intersection(const QNumber &m, const QNumber &q)
{
    // Keeps the division by m below defined. A falling line also lies above exp far to the left,
    // so no negative slope can pass.
    if (m.sign() <= 0)
        return false;
    QNumber t = QNumber(1L) - q / m;
    // m*x + q lies below exp exactly when m <= exp(1 - q/m); a proven lower
    // bound of exp(t) above m shows it strictly, also for t > 1, where the
    // upper bound would not: with m = 7.3892 and q = -m (t = 2, exp(2) < m
    // below that bound) the line crosses exp near x = ln m.
    PowerSeriesApproximator ps(*rat_approx);
    return m < ps.maclaurin_exp_bounds(t, 3).first;
}

// Builds the line through (c, f.first) with slope d.first and states that e lies above it. The
// pair f must enclose exp(c), and d must come from the same computation, since the slope has to
// belong to the polynomial that gave f.first. At c = 0 both pairs are {1, 1}, so m = 1, q = 1 and
// the lemma is e >= x + 1.
size_t ExpAxioms::make_tangent_lemma(const Term_ *e, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p,
                                     ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(e))
        return 0;
    QNumber m = d.first, q = f.first - m * c;
    // With p = 0 the exact numbers are used. Otherwise just one of the two is shortened. Lowering
    // q moves the whole line down and needs no proof. Changing m turns the line about (0, q),
    // which raises it on one side, so m2 is taken only if the check succeeds, and the check is
    // made with the unrounded q because that is the q kept beside m2. Rounding both would give a
    // line that was not the one checked.
    if (p != 0) {
        QNumber q2 = rat_approx->approx(q, p, -1);
        QNumber m2 = rat_approx->approx(m, p, q.sign() > 0 ? 1 : -1);
        if (no_exp_intersection(m2, q))
            m = m2;
        else
            q = q2;
    }
    const Term_ *T = mgr->make_plus(mgr->make_times(num(m), e->children[0]), num(q));
    // At x = 0 the line has the value q and exp has the value 1, so with q = 1 the two meet there
    // and a strict comparison would be false. Other intercepts get the strict form.
    if (q == QNumber(1L))
        return emit({{leq(T, e), false}}, cmp(e, T, Op::GE) != l_True, tangent, lemmas, proofs);
    return emit({{lt(T, e), false}}, cmp(e, T, Op::GT) != l_True, tangent, lemmas, proofs);
}

// exp is convex, so between two points its graph lies below the chord. The chord is drawn through
// the upper bounds, and rounding goes up as well, so it can only move away from the curve. The
// lemma is limited to the interval between the points, since outside it the chord falls below exp.
// The points may come in either order.
size_t ExpAxioms::make_secant_lemma(const Term_ *e, const QNumber &a, const Bounds &fa, const QNumber &b,
                                    const Bounds &fb, unsigned p, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(e))
        return 0;
    const Term_ *x = e->children[0];
    QNumber lo = a < b ? a : b, hi = a < b ? b : a;
    QNumber ya = fa.second, yb = fb.second;
    if (p != 0) {
        ya = rat_approx->approx(ya, p, 1);
        yb = rat_approx->approx(yb, p, 1);
    }
    // The values stay paired with a and b, not with lo and hi: a may be the larger point, and
    // swapping only the points would tilt the chord the wrong way.
    const Term_ *S = make_secant(mgr, x, a, ya, b, yb);
    const Term_ *nlo = num(lo), *nhi = num(hi);
    // At x = 0 the enclosure is exactly {1, 1} and rounding leaves the integer 1 alone, so chord
    // and curve meet there and e < S would be false. An end at 0 is therefore excluded from the
    // premise. At other rational ends exp is irrational and lies strictly below its upper bound,
    // so those ends stay included.
    bool slo = lo.is_zero(), shi = hi.is_zero();
    TheoryLit lp = slo ? lt(nlo, x) : leq(nlo, x);
    TheoryLit up = shi ? lt(x, nhi) : leq(x, nhi);
    lbool vl = cmp(x, nlo, slo ? Op::GT : Op::GE), vu = cmp(x, nhi, shi ? Op::LT : Op::LE);
    return emit({{lp, true}, {up, true}, {lt(e, S), false}}, may_conflict(vl, vu, cmp(e, S, Op::LT), true, true, false),
                secant, lemmas, proofs);
}

// States x1 < x2 and e1 < e2 as equivalent, for this order of the arguments only. With x1 = 3, x2
// = 2 and e1 = e2 = 5 neither premise holds, while the swapped call has the true premise 2 < 3 and
// the false conclusion 5 < 5. The order in which the pair is passed thus decides which violations
// can be cut off.
size_t ExpAxioms::make_monotonicity_lemma(const Term_ *e1, const Term_ *e2, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(e1, e2))
        return 0;
    const Term_ *x1 = e1->children[0], *x2 = e2->children[0];
    size_t n = emit({{lt(x1, x2), true}, {lt(e1, e2), false}}, may_conflict(cmp(x1, x2, Op::LT), cmp(e1, e2, Op::LT)),
                    monotonicity, lemmas, proofs);
    n += emit({{lt(e1, e2), true}, {lt(x1, x2), false}}, may_conflict(cmp(e1, e2, Op::LT), cmp(x1, x2, Op::LT)),
              monotonicity, lemmas, proofs);
    return n;
}

Stats ExpAxioms::get_stats() const
{
    return {{"trans_exp_num_initial_lemmas", std::to_string(initial)},
            {"trans_exp_num_tangent_lemmas", std::to_string(tangent)},
            {"trans_exp_num_secant_lemmas", std::to_string(secant)},
            {"trans_exp_num_monotonicity_lemmas", std::to_string(monotonicity)}};
}

// --- pi ------------------------------------------------------------------------------

size_t PiAxioms::make_bounds(const Term_ *pi, const Bounds &b, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(pi))
        return 0;
    // The clauses are built in place here instead of through an emit helper, so the result is
    // taken from the growth of the list.
    size_t before = lemmas.size();
    const Term_ *lo = num(b.first), *hi = num(b.second);
    // Strict bounds are valid even if an end is very tight, because pi is irrational and cannot
    // equal a rational end. A side is added only when the model definitely violates it: with
    // bounds 3.14 and 3.15 and a model value of 3, only the lower bound is added.
    if (cmp(pi, lo, Op::GT) == l_False) {
        begin_lemma(lemmas);
        lemma_add_lit(lt(lo, pi));
        end_lemma<PiBoundsLemma>(bound, proofs);
    }
    if (cmp(pi, hi, Op::LT) == l_False) {
        begin_lemma(lemmas);
        lemma_add_lit(lt(pi, hi));
        end_lemma<PiBoundsLemma>(bound, proofs);
    }
    return lemmas.size() - before;
}

Stats PiAxioms::get_stats() const { return {{"trans_pi_num_bound_lemmas", std::to_string(bound)}}; }

// --- sin -------------------------------------------------------------------------------

SinAxioms::SinAxioms(TermManager *mgr, ModelEvaluator *ev, RationalApproximator *ra, const Symbol *shift,
                     const Symbol *pis)
    : AxiomsProvider(mgr, ev), rat_approx(ra), shift_symbol(shift), pi_symbol(pis)
{
}

size_t SinAxioms::emit(std::initializer_list<std::pair<TheoryLit, bool>> lits, bool ok, uint64_t &counter,
                       ClauseList &lemmas, ProofList *proofs)
{
    return emit_clause<SinLemma>(lits, ok, counter, lemmas, proofs);
}

// Multiplies the symbolic constant for pi, not a rational approximation of it. Lemmas that mention
// pi/2 or 5 pi/6 thus hold for the exact points and do not depend on how tight the current numeric
// bounds of pi are.
const Term_ *SinAxioms::pi_times(const QNumber &k)
{
    return mgr->make_times(mgr->make_constant(pi_symbol), num(k));
}

// These facts hold for every real argument, so unlike the lemmas for shifted arguments they need
// no range for y.
size_t SinAxioms::make_initial_lemma(const Term_ *s, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(s))
        return 0;
    const Term_ *y = s->children[0];
    const Term_ *z = num(0L), *one = num(1L), *mone = num(-1L);
    size_t n = emit({{leq(s, one), false}}, cmp(s, one, Op::LE) == l_False, initial, lemmas, proofs);
    n += emit({{leq(mone, s), false}}, cmp(s, mone, Op::GE) == l_False, initial, lemmas, proofs);
    n += emit({{eq(y, z), true}, {eq(s, z), false}}, may_conflict(cmp(y, z, Op::EQ), cmp(s, z, Op::EQ)), initial,
              lemmas, proofs);
    // sin is odd.
    const Term_ *rhs = mgr->make_times(mone, mgr->make_term(s->symbol, {mgr->make_times(mone, y)}));
    // The right side contains a new application of sin, to -1 * y, and it is built before the
    // model test, so the term is created even when the clause turns out not to be needed.
    n += emit({{eq(s, rhs), false}}, cmp(s, rhs, Op::EQ) == l_False, initial, lemmas, proofs);
    return n;
}

size_t SinAxioms::make_shift_initial_lemma(const Term_ *s, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(s))
        return 0;
    const Term_ *y = s->children[0];
    // This guard carries the validity of what follows. Many of the clauses are true only for -pi
    // <= y < pi, the range stated by make_shift_invariant_lemma, and leave that range out of their
    // premises. For a free argument they would be wrong: y = 4 is positive but sin 4 is negative,
    // against the very first clause.
    if (!is_shift(y))
        return 0;
    const Term_ *z = num(0L);
    const Term_ *pi = mgr->make_constant(pi_symbol);
    const Term_ *mpi = mgr->make_times(num(-1L), pi);
    // c1 is pi - y and c2 is -pi - y, the lines of slope -1 through the zeros of sin at pi and
    // -pi. They play the part there that the line y plays at 0.
    const Term_ *c1 = mgr->make_plus(mgr->make_times(num(-1L), y), pi);
    const Term_ *c2 = mgr->make_plus(mgr->make_times(num(-1L), y), mpi);
    auto C = [&](const Term_ *a, const Term_ *b, Op op) { return cmp(a, b, op); };
    uint64_t &k = shift_initial;
    size_t n = 0;
    // H1, H2: signs on (0, pi).
    {
        // y < pi takes part in the model test but is no literal of the clause, which relies on the
        // range of y for it.
        lbool a = C(y, z, Op::GT), b = C(y, pi, Op::LT), c = C(s, z, Op::GT);
        n += emit({{lt(z, y), true}, {lt(z, s), false}}, may_conflict(a, b, c, true, true, false), k, lemmas, proofs);
    }
    n += emit({{lt(z, s), true}, {lt(z, y), false}}, may_conflict(C(s, z, Op::GT), C(y, z, Op::GT)), k, lemmas, proofs);
    // H3 - H5: signs on (-pi, 0).
    n += emit({{lt(mpi, y), true}, {lt(y, z), true}, {lt(s, z), false}},
              may_conflict(C(y, mpi, Op::GT), C(y, z, Op::LT), C(s, z, Op::LT), true, true, false), k, lemmas, proofs);
    n += emit({{lt(s, z), true}, {lt(mpi, y), false}}, may_conflict(C(s, z, Op::LT), C(y, mpi, Op::GT)), k, lemmas,
              proofs);
    n += emit({{lt(s, z), true}, {lt(y, z), false}}, may_conflict(C(s, z, Op::LT), C(y, z, Op::LT)), k, lemmas, proofs);
    // H6 - H9: |sin y| < |y|.
    n += emit({{lt(z, y), true}, {lt(s, y), false}}, may_conflict(C(y, z, Op::GT), C(s, y, Op::LT)), k, lemmas, proofs);
    n += emit({{lt(s, y), true}, {lt(z, y), false}}, may_conflict(C(s, y, Op::LT), C(y, z, Op::GT)), k, lemmas, proofs);
    n += emit({{lt(y, z), true}, {lt(y, s), false}}, may_conflict(C(y, z, Op::LT), C(s, y, Op::GT)), k, lemmas, proofs);
    n += emit({{lt(y, s), true}, {lt(y, z), false}}, may_conflict(C(s, y, Op::GT), C(y, z, Op::LT)), k, lemmas, proofs);
    // H10 - H12: the same around pi and -pi.
    n += emit({{lt(s, c1), false}}, may_conflict(C(y, pi, Op::LT), C(s, c1, Op::LT)), k, lemmas, proofs);
    // The premise is needed because -pi belongs to the range: at y = -pi both sin y and c2 are 0
    // and the strict comparison fails. The bound by c1 above has no such premise, since y = pi is
    // outside the range.
    n += emit({{lt(mpi, y), true}, {lt(c2, s), false}}, may_conflict(C(y, mpi, Op::GT), C(s, c2, Op::GT)), k, lemmas,
              proofs);
    n += emit({{lt(c2, s), true}, {lt(mpi, y), false}}, may_conflict(C(s, c2, Op::GT), C(y, mpi, Op::GT)), k, lemmas,
              proofs);
    // H13 - H15: the zeros.
    n += emit({{eq(s, z), true}, {eq(y, z), false}, {eq(y, mpi), false}},
              may_conflict(C(s, z, Op::EQ), C(y, z, Op::EQ), C(y, mpi, Op::EQ), true, false, false), k, lemmas, proofs);
    // These are the converses of the clause above. That clause lists just 0 and -pi as zeros,
    // since pi itself is excluded by the half-open range.
    n += emit({{eq(y, z), true}, {eq(s, z), false}}, may_conflict(C(y, z, Op::EQ), C(s, z, Op::EQ)), k, lemmas, proofs);
    n += emit({{eq(y, mpi), true}, {eq(s, z), false}}, may_conflict(C(y, mpi, Op::EQ), C(s, z, Op::EQ)), k, lemmas,
              proofs);
    // H16 - H25: the points where sin is 1, -1, 1/2, -1/2.
    const QNumber half = QNumber(1L) / QNumber(2L), sixth = QNumber(1L) / QNumber(6L),
                  fsixth = QNumber(5L) / QNumber(6L);
    // Within one period sin takes the values 1 and -1 at one point each, so value and point are
    // equivalent: s = 1 with y = pi/2, and s = -1 with y = -pi/2.
    for (int sg : {1, -1}) {
        QNumber S(static_cast<long>(sg));
        const Term_ *v1 = num(S), *p2 = sg > 0 ? pi_times(half) : mgr->make_times(mpi, num(half));
        n += emit({{eq(s, v1), true}, {eq(y, p2), false}}, may_conflict(C(s, v1, Op::EQ), C(y, p2, Op::EQ)), k, lemmas,
                  proofs);
        n += emit({{eq(y, p2), true}, {eq(s, v1), false}}, may_conflict(C(y, p2, Op::EQ), C(s, v1, Op::EQ)), k, lemmas,
                  proofs);
    }
    // The values 1/2 and -1/2 are each taken at two points, so the first clause concludes with a
    // choice and the other two give the converses. For sg = -1 the value is -1/2 and the points
    // are -pi/6 and -5 pi/6.
    for (int sg : {1, -1}) {
        QNumber S(static_cast<long>(sg));
        const Term_ *vh = num(S * half), *pa = pi_times(S * sixth), *pb = pi_times(S * fsixth);
        n += emit({{eq(s, vh), true}, {eq(y, pa), false}, {eq(y, pb), false}},
                  may_conflict(C(s, vh, Op::EQ), C(y, pa, Op::EQ), C(y, pb, Op::EQ), true, false, false), k, lemmas,
                  proofs);
        n += emit({{eq(y, pa), true}, {eq(s, vh), false}}, may_conflict(C(y, pa, Op::EQ), C(s, vh, Op::EQ)), k, lemmas,
                  proofs);
        n += emit({{eq(y, pb), true}, {eq(s, vh), false}}, may_conflict(C(y, pb, Op::EQ), C(s, vh, Op::EQ)), k, lemmas,
                  proofs);
    }
    return n;
}

// Ties sin(x) to sin(y), where y stands for x moved into the base period: y lies in [-pi, pi),
// both sines are equal, and y is x itself if x is already in that range. Other periods are left to
// make_shift_lemma. The lemmas that assume a bounded argument rest on the first two clauses.
size_t SinAxioms::make_shift_invariant_lemma(const Term_ *s1, const Term_ *s2, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(s1, s2))
        return 0;
    const Term_ *x = s1->children[0], *y = s2->children[0];
    const Term_ *pi = mgr->make_constant(pi_symbol), *mpi = mgr->make_times(num(-1L), pi);
    uint64_t &k = shift_invariant;
    // The tests of the three unconditional facts use != l_True, so a comparison the model leaves
    // undetermined also asks for the lemma, unlike the == l_False tests of the initial lemmas.
    size_t n = emit({{leq(mpi, y), false}}, cmp(y, mpi, Op::GE) != l_True, k, lemmas, proofs);
    n += emit({{lt(y, pi), false}}, cmp(y, pi, Op::LE) != l_True, k, lemmas, proofs);
    n += emit({{eq(s1, s2), false}}, cmp(s1, s2, Op::EQ) != l_True, k, lemmas, proofs);
    n += emit({{leq(mpi, x), true}, {lt(x, pi), true}, {eq(x, y), false}},
              may_conflict(cmp(x, mpi, Op::GE), cmp(x, pi, Op::LT), cmp(x, y, Op::EQ), true, true, false), k, lemmas,
              proofs);
    return n;
}

// (lo <= x) and (x < hi) imply y = target.
size_t SinAxioms::emit_period(const Term_ *x, const Term_ *y, const Term_ *lo, const Term_ *hi, const Term_ *target,
                              uint64_t &counter, ClauseList &lemmas, ProofList *proofs)
{
    // The interval is closed below and open above, so neighbouring periods do not overlap and a
    // point such as x = pi gets one target only.
    return emit({{leq(lo, x), true}, {lt(x, hi), true}, {eq(y, target), false}},
                may_conflict(cmp(x, lo, Op::GE), cmp(x, hi, Op::LT), cmp(y, target, Op::EQ), true, true, false),
                counter, lemmas, proofs);
}

// Says that x in [(2kp - 1) pi, (2kp + 1) pi) implies y = x - 2 kp pi. Example: for x = 7 and kp =
// 1 the interval is about [3.14, 9.42) and y is about 0.717. An integer kp that does not fit x
// gives a valid lemma whose premise is merely false. A fraction would not be valid, as kp = 1/2
// would move x by pi, which flips the sign of sin.
size_t SinAxioms::make_shift_lemma(const Term_ *s1, const Term_ *s2, const QNumber &kp, ClauseList &lemmas,
                                   ProofList *proofs)
{
    if (filter && (*filter)(s1, s2))
        return 0;
    const Term_ *x = s1->children[0], *y = s2->children[0];
    QNumber two(2L);
    const Term_ *pi = mgr->make_constant(pi_symbol);
    const Term_ *lo = mgr->make_times(num(two * kp - QNumber(1L)), pi);
    const Term_ *hi = mgr->make_times(num(two * kp + QNumber(1L)), pi);
    const Term_ *shifted = mgr->make_plus(x, mgr->make_times(num(-(two * kp)), pi));
    return emit_period(x, y, lo, hi, shifted, shift, lemmas, proofs);
}

// Splits the base period where sin turns: rising on [-pi/2, pi/2], falling on either side of it.
// Each clause has x1 < x2 as a premise, so the term with the smaller argument has to come first. A
// pair that lies on two different pieces meets none of the premises and gets nothing.
size_t SinAxioms::make_monotonicity_lemma(const Term_ *s1, const Term_ *s2, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(s1, s2))
        return 0;
    const Term_ *x1 = s1->children[0], *x2 = s2->children[0];
    const QNumber half = QNumber(1L) / QNumber(2L);
    const Term_ *mpi = pi_times(QNumber(-1L)), *hpi = pi_times(half), *mhpi = pi_times(-half);
    auto C = [&](const Term_ *a, const Term_ *b, Op op) { return cmp(a, b, op); };
    size_t n = emit({{leq(mhpi, x1), true}, {lt(x1, x2), true}, {leq(x2, hpi), true}, {lt(s1, s2), false}},
                    may_conflict(C(x1, mhpi, Op::GE), C(x1, x2, Op::LT), C(x2, hpi, Op::LE), C(s1, s2, Op::LT), true,
                                 true, true, false),
                    monotonicity, lemmas, proofs);
    n += emit({{leq(mpi, x1), true}, {lt(x1, x2), true}, {leq(x2, mhpi), true}, {lt(s2, s1), false}},
              may_conflict(C(x1, mpi, Op::GE), C(x1, x2, Op::LT), C(x2, mhpi, Op::LE), C(s1, s2, Op::GT), true, true,
                           true, false),
              monotonicity, lemmas, proofs);
    // There is no premise x2 <= pi, so the arguments must already be confined to the base period.
    // Without that the clause is false: sin 2 is about 0.909 but sin 8 is about 0.989.
    n += emit({{leq(hpi, x1), true}, {lt(x1, x2), true}, {lt(s2, s1), false}},
              may_conflict(C(x1, hpi, Op::GE), C(x1, x2, Op::LT), C(s1, s2, Op::GT), true, true, false), monotonicity,
              lemmas, proofs);
    return n;
}

size_t SinAxioms::make_tangent_lemma(const Term_ *s, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p,
                                     ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(s))
        return 0;
    const Term_ *y = s->children[0];
    const Term_ *z = num(0L);
    // At 0 the tangent is the line y itself and sin changes its curvature there, so the line lies
    // above on the right and below on the left. The lemma is therefore split by the sign of y,
    // with converses, and is exact: f, d and p are not used.
    if (c.is_zero()) {
        size_t n = emit({{eq(y, z), true}, {eq(s, z), false}}, may_conflict(cmp(y, z, Op::EQ), cmp(s, z, Op::EQ)),
                        tangent, lemmas, proofs);
        n += emit({{lt(z, y), true}, {lt(s, y), false}}, may_conflict(cmp(y, z, Op::GT), cmp(s, y, Op::LT)), tangent,
                  lemmas, proofs);
        n += emit({{lt(s, y), true}, {lt(z, y), false}}, may_conflict(cmp(s, y, Op::LT), cmp(y, z, Op::GT)), tangent,
                  lemmas, proofs);
        n += emit({{lt(y, z), true}, {lt(y, s), false}}, may_conflict(cmp(y, z, Op::LT), cmp(s, y, Op::GT)), tangent,
                  lemmas, proofs);
        n += emit({{lt(y, s), true}, {lt(y, z), false}}, may_conflict(cmp(s, y, Op::GT), cmp(y, z, Op::LT)), tangent,
                  lemmas, proofs);
        return n;
    }
    // The line is m * y + f(c) - m' * c with m the upper and m' the lower
    // bound of cos(c), and m is only ever rounded up: on either side of 0
    // (the only side the lemma speaks of, or every y when m < 0) the line
    // then stays on the safe side of the exact tangent.  Taking m' = m, or
    // rounding a falling slope down, lets the line cross sin near c: with
    // 2.06 < x < 2.08 and sin(x) > 0.881707 (sin(2.06) = 0.88271) such a
    // line refuted a satisfiable problem.
    QNumber m = d.second;
    if (c.sign() > 0) {
        // Concave side: the line lies above sin on [0, pi].
        QNumber q = f.second - d.first * c;
        // For y > 0 a larger q and a larger m both raise the line, so rounding both up keeps it
        // above sin.
        if (p != 0) {
            q = rat_approx->approx(q, p, 1);
            m = rat_approx->approx(m, p, 1);
        }
        const Term_ *T = mgr->make_plus(mgr->make_times(num(m), y), num(q));
        // The sign is read after rounding, as rounding up can turn a small negative slope into 0.
        // With m < 0 the line is positive for all y <= 0, where sin is not positive in the base
        // period, so no premise is needed. With m >= 0 it is: at c = 1 the line is about 0.54 y +
        // 0.30, which at y = -pi is about -1.40, below sin(-pi) = 0.
        if (m.sign() < 0)
            return emit({{lt(s, T), false}}, cmp(s, T, Op::LT) != l_True, tangent, lemmas, proofs);
        return emit({{lt(z, y), true}, {lt(s, T), false}}, may_conflict(cmp(y, z, Op::GT), cmp(s, T, Op::LT)), tangent,
                    lemmas, proofs);
    }
    // Convex side: the line lies below sin on [-pi, 0].
    QNumber q = f.first - d.first * c;
    // q is rounded down but m still up: here y is negative, so a larger slope makes m * y smaller
    // and lowers the line.
    if (p != 0) {
        q = rat_approx->approx(q, p, -1);
        m = rat_approx->approx(m, p, 1);
    }
    const Term_ *T = mgr->make_plus(mgr->make_times(num(m), y), num(q));
    // The mirror image of the positive case: with m < 0 the intercept is negative too, so for y >=
    // 0 the line stays below 0 while sin is not negative in the base period.
    if (m.sign() < 0)
        return emit({{lt(T, s), false}}, cmp(s, T, Op::GT) != l_True, tangent, lemmas, proofs);
    return emit({{lt(y, z), true}, {lt(T, s), false}}, may_conflict(cmp(y, z, Op::LT), cmp(s, T, Op::GT)), tangent,
                lemmas, proofs);
}

// On [0, pi] sin is concave and the chord lies below it; on [-pi, 0] it is convex and the chord
// lies above. Both points must lie in one of these two intervals for the lemma to hold, and they
// may come in either order.
size_t SinAxioms::make_secant_lemma(const Term_ *s, const QNumber &a, const Bounds &fa, const QNumber &b,
                                    const Bounds &fb, unsigned p, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(s))
        return 0;
    // Two equal points determine no chord.
    if (a == b)
        return 0;
    const Term_ *y = s->children[0];
    QNumber lo = a < b ? a : b, hi = a < b ? b : a;
    // The chord meets sin at 0, where the enclosure is exactly {0, 0}, so an end at 0 is excluded
    // from the premise to keep the strict conclusion true. Literal and model test are built from
    // the same operator and cannot drift apart.
    bool slo = lo.is_zero(), shi = hi.is_zero();
    Op olo = slo ? Op::GT : Op::GE, ohi = shi ? Op::LT : Op::LE;
    const Term_ *nlo = num(lo), *nhi = num(hi);
    TheoryLit lp = make_op(olo, y, nlo), up = make_op(ohi, y, nhi);
    lbool vl = cmp(y, nlo, olo), vu = cmp(y, nhi, ohi);
    // Chord below the curve: lower bounds, rounded down.
    if (lo.sign() >= 0) {
        QNumber ya = fa.first, yb = fb.first;
        if (p != 0) {
            ya = rat_approx->approx(ya, p, -1);
            yb = rat_approx->approx(yb, p, -1);
        }
        const Term_ *S = make_secant(mgr, y, a, ya, b, yb);
        return emit({{lp, true}, {up, true}, {lt(S, s), false}},
                    may_conflict(vl, vu, cmp(s, S, Op::GT), true, true, false), secant, lemmas, proofs);
    }
    // Chord above the curve: upper bounds, rounded up.
    if (hi.sign() <= 0) {
        QNumber ya = fa.second, yb = fb.second;
        if (p != 0) {
            ya = rat_approx->approx(ya, p, 1);
            yb = rat_approx->approx(yb, p, 1);
        }
        const Term_ *S = make_secant(mgr, y, a, ya, b, yb);
        return emit({{lp, true}, {up, true}, {lt(s, S), false}},
                    may_conflict(vl, vu, cmp(s, S, Op::LT), true, true, false), secant, lemmas, proofs);
    }
    // The points lie on opposite sides of 0, for example -1 and 2. The curvature changes between
    // them, so the chord bounds sin on neither side throughout and no lemma is made.
    return 0;
}

Stats SinAxioms::get_stats() const
{
    return {{"trans_sin_num_initial_lemmas", std::to_string(initial)},
            {"trans_sin_num_shift_initial_lemmas", std::to_string(shift_initial)},
            {"trans_sin_num_shift_invariant_lemmas", std::to_string(shift_invariant)},
            {"trans_sin_num_shift_lemmas", std::to_string(shift)},
            {"trans_sin_num_monotonicity_lemmas", std::to_string(monotonicity)},
            {"trans_sin_num_tangent_lemmas", std::to_string(tangent)},
            {"trans_sin_num_secant_lemmas", std::to_string(secant)}};
}

} // namespace na
} // namespace trux
