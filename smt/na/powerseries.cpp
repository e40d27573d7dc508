// Maclaurin enclosures of exp and sin and the Machin enclosure of pi.
//
// exp, x > 0: every term is positive and the tail after S(k-1) is at most
// x^k/k! * exp(x), so S(k-1) <= exp(x) <= S(k-1)/(1 - x^k/k!).
// exp, x < 0: the remainder of S(m) has the sign of x^(m+1), so sums of odd
// degree lie below exp(x) and sums of even degree above it.
// sin: the remainder of the truncated power series of sin (or cos) of
// degree k is at most |x|^(k+1)/(k+1)!.
// pi = 16 atan(1/5) - 4 atan(1/239): consecutive partial sums of the
// combined alternating series bracket pi.
#include "smt/na/powerseries.h"

#include <algorithm>
#include <vector>

namespace trux {
namespace na {

QNumber PowerSeriesApproximator::tolerance(unsigned n)
{
    QNumber d(1L);
    for (unsigned i = 0; i < n; ++i)
        d *= 10L;
    return QNumber(1L) / d;
}

const PowerSeriesApproximator::ApproxData &PowerSeriesApproximator::exp_entry(const QNumber &x, unsigned n)
{
    auto it = exp_cache.find({x, n});
    if (it == exp_cache.end()) {
        maclaurin_exp_compute(x, n);
        it = exp_cache.find({x, n});
    }
    return it->second;
}

const PowerSeriesApproximator::ApproxData &PowerSeriesApproximator::sin_entry(const QNumber &x, unsigned n)
{
    auto it = sin_cache.find({x, n});
    if (it == sin_cache.end()) {
        maclaurin_sin_compute(x, n);
        it = sin_cache.find({x, n});
    }
    return it->second;
}

void PowerSeriesApproximator::maclaurin_exp_compute(const QNumber &x, unsigned n)
{
    ApproxData &e = exp_cache[{x, n}];
    e = ApproxData();
    const QNumber one(1L);
    if (x.is_zero()) {
        e.bounds = {one, one};
        e.der_bounds = {one, one};
        e.order = 0;
        return;
    }
    const QNumber eps = tolerance(n);
    QNumber A(1L), B(0L), C(0L), D = x, E(1L);
    unsigned k = 1;
    const bool pos = x.sign() > 0;
    for (;;) {
        C = B;
        B = A;
        A = A + D;
        ++k;
        E = D;
        D = D * (x / QNumber(static_cast<long>(k)));
        if (pos) {
            if (D < one && C.sign() > 0 && A / (one - D) - A < eps) {
                e.bounds = {A, A / (one - D)};
                e.der_bounds = {B, B / (one - E)};
                break;
            }
            continue;
        }
        if (k % 2 == 1) {
            if (B.sign() > 0 && abs(D) < eps) {
                e.bounds = {A + D, A};
                e.der_bounds = {B + E, B};
                break;
            }
        } else if (C.sign() > 0 && abs(D) < eps) {
            e.bounds = {A, A + D};
            e.der_bounds = {B, B + E};
            break;
        }
    }
    e.order = k;
}

void PowerSeriesApproximator::maclaurin_sin_compute(const QNumber &x, unsigned n)
{
    ApproxData &e = sin_cache[{x, n}];
    e = ApproxData();
    if (x.is_zero()) {
        e.bounds = {QNumber(0L), QNumber(0L)};
        e.der_bounds = {QNumber(1L), QNumber(1L)};
        e.order = 0;
        return;
    }
    const QNumber eps = tolerance(n);
    QNumber T0 = x, T1(1L), T2(0L);
    int s = 1;
    unsigned k = 1;
    QNumber P(0L), Q(0L), R(0L), M0(0L), M1(0L), M2(0L);
    const bool pos = x.sign() > 0;
    // The sign test cannot hold for |x| >= pi (sin at 4: R tends to
    // -sin 4 > 0, so R + M1 < 0 never holds and the loop would not end);
    // past a generous cap the tolerance alone stops it (the enclosure stays
    // valid, only the sign of sin x is not settled).
    for (unsigned pass = 0;; ++pass) {
        if (s > 0) {
            R += T2;
            Q += T1;
            P += T0;
        } else {
            R -= T2;
            Q -= T1;
            P -= T0;
        }
        M1 = abs(T1);
        M0 = abs(T0);
        QNumber k1(static_cast<long>(k + 1)), k2(static_cast<long>(k + 2));
        M2 = abs(T0 * x / k1);
        s = -s;
        T2 = T0;
        T1 = T0 * x / k1;
        T0 = T1 * x / k2;
        bool settled = pos ? (R + M1).sign() < 0 : (R - M1).sign() > 0;
        if ((settled && M2 < eps) || (pass > 400 && M2 < eps))
            break;
        k += 2;
    }
    e.bounds = {P - M2, P + M2};
    e.der_bounds = {Q - M0, Q + M0};
    e.order = k;
}

PowerSeriesApproximator::Bounds PowerSeriesApproximator::sin_enclosure(const QNumber &x, unsigned n)
{
    const QNumber eps = tolerance(n);
    QNumber P(0L), term = x; // term = x^k/k! with sign, k odd
    long k = 1;
    for (;;) {
        P += term;
        // Remainder of the polynomial of degree k (= degree k+1): at most
        // |x|^(k+2)/(k+2)!.
        QNumber next = term * x * x / QNumber((k + 1) * (k + 2));
        QNumber bound = abs(next);
        if (bound < eps)
            return {P - bound, P + bound};
        term = -next;
        k += 2;
    }
}

PowerSeriesApproximator::Bounds PowerSeriesApproximator::machin_pi_bounds(unsigned n)
{
    auto it = pi_cache.find(n);
    if (it == pi_cache.end()) {
        machin_pi_compute(n);
        it = pi_cache.find(n);
    }
    return it->second;
}

void PowerSeriesApproximator::machin_pi_compute(unsigned n)
{
    const QNumber eps = tolerance(n);
    QNumber a = QNumber(16L) / QNumber(5L), b = QNumber(4L) / QNumber(239L);
    QNumber T = a - b, S(0L);
    int sign = 1;
    long i = 0;
    const QNumber r5 = QNumber(1L) / QNumber(25L), r239 = QNumber(1L) / QNumber(57121L);
    for (;;) {
        if (sign > 0)
            S += T;
        else
            S -= T;
        if (T <= eps)
            break;
        ++i;
        a *= r5;
        b *= r239;
        T = (a - b) / QNumber(2 * i + 1);
        sign = -sign;
    }
    QNumber lower, upper;
    if (i % 2 == 0) {
        lower = S - T;
        upper = S;
    } else {
        lower = S;
        upper = S + T;
    }
    // The first order m at which both convergents lie outside the exact
    // ends and within the tolerance of each other. Below the length of the
    // shorter expansion no order qualifies: a convergent cut before its
    // expansion ends lies below its number after an odd number of
    // quotients and above it after an even number, so one of the two ends
    // is always on the inner side. The search starts there: each convergent
    // is expanded and evaluated afresh, and counted from the first order
    // the search for 200 digits ran for more than a minute (8 s for 100
    // digits) with no poll of the time limit, where it now takes 0.08 s for
    // the same enclosure.
    const size_t len_l = rat_approx.get_cf(lower, ~0u).quotients.size();
    const size_t len_u = rat_approx.get_cf(upper, ~0u).quotients.size();
    QNumber l, u;
    for (unsigned m = static_cast<unsigned>(std::max<size_t>(1, std::min(len_l, len_u)));; ++m) {
        l = rat_approx.approx(lower, m, 0);
        u = rat_approx.approx(upper, m, 0);
        if (l <= lower && u >= upper && u - l <= eps)
            break;
    }
    pi_cache[n] = {l, u};
}

} // namespace na
} // namespace trux
