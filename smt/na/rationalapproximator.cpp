// Continued-fraction convergents: a_0 = floor(x), x_1 = 1/(x - a_0), ...;
// p_k = a_k p_{k-1} + p_{k-2}, q_k = a_k q_{k-1} + q_{k-2}.
#include "smt/na/rationalapproximator.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>

namespace trux {
namespace na {

std::vector<QNumber> RationalApproximator::convergents(const QNumber &x, int order) const
{
    std::vector<QNumber> out;
    QNumber p2(0L), p1(1L), q2(1L), q1(0L);
    QNumber rest = x;
    for (int k = 0; k <= order; ++k) {
        QNumber a = rest.floor();
        QNumber p = a * p1 + p2, q = a * q1 + q2;
        out.push_back(p / q);
        QNumber frac = rest - a;
        if (frac == QNumber(0L))
            break;
        rest = QNumber(1L) / frac;
        p2 = p1;
        p1 = p;
        q2 = q1;
        q1 = q;
    }
    return out;
}

QNumber RationalApproximator::approx(const QNumber &x, int order) const
{
    std::vector<QNumber> c = convergents(x, order);
    return c.back();
}

RationalApproximator::ContinuedFraction RationalApproximator::get_cf(const QNumber &x, unsigned n)
{
    auto it = cf_cache.find(x);
    bool cached = it != cf_cache.end();
    ContinuedFraction cf = cached ? it->second : ContinuedFraction{x, {}, x};
    while (cf.quotients.size() < n && !cf.rest.is_zero()) {
        // Small numbers truncate (a negative number expands into negative
        // quotients), big ones floor.
        QNumber q, r;
        cf.rest.get_num().divmod(cf.rest.get_den(), q, r);
        cf.quotients.push_back(q);
        cf.rest = r / cf.rest.get_den();
        if (!cf.rest.is_zero())
            cf.rest = QNumber(1L) / cf.rest;
    }
    if (!cached)
        cf_cache.insert(std::make_pair(x, cf));
    return cf;
}

QNumber RationalApproximator::do_approx(const QNumber &x, unsigned n)
{
    if (x.is_integer())
        return x;
    auto key = std::make_pair(x, static_cast<uint32_t>(n));
    auto it = approx_cache.find(key);
    if (it != approx_cache.end())
        return it->second;
    ContinuedFraction cf = get_cf(x, n);
    size_t m = std::min<size_t>(n, cf.quotients.size());
    // Order 0 is taken as order 1: cut after no quotient at all, the
    // evaluation below would read the quotient before the first one
    // (do_approx(1/2, 0) read past the start of the expansion).
    if (m == 0)
        m = 1;
    if (cf.quotients.size() < m)
        cf = get_cf(x, static_cast<unsigned>(m));
    QNumber v = cf.quotients[m - 1];
    for (size_t i = m - 1; i-- > 0;)
        v = cf.quotients[i] + QNumber(1L) / v;
    approx_cache.insert(std::make_pair(key, v));
    return v;
}

QNumber RationalApproximator::approx(const QNumber &x, unsigned n, int dir)
{
    QNumber r = do_approx(x, n);
    if (dir > 0) {
        while (r < x)
            r = do_approx(x, ++n);
    } else if (dir < 0) {
        while (r > x)
            r = do_approx(x, ++n);
    }
    return r;
}

QNumber simplest_rational(const QNumber &lo, const QNumber &hi, const TerminationTest *stop)
{
    if (lo.sign() <= 0 && hi.sign() >= 0)
        return QNumber(0L);
    if (hi.sign() < 0)
        return simplest_rational(-hi, -lo, stop).neg();
    // 0 < lo <= hi: expand both ends while their integer parts agree.
    std::vector<QNumber> quotients;
    QNumber a = lo, b = hi, last;
    for (;;) {
        if (stop)
            (*stop)();
        QNumber f = a.floor();
        if (f == a) {
            last = a;
            break;
        }
        if (!(b < f + QNumber(1L))) {
            last = f + QNumber(1L);
            break;
        }
        quotients.push_back(f);
        // Both fractional parts lie in (0, 1); their reciprocals swap order.
        QNumber na = (b - f).inv(), nb = (a - f).inv();
        a = na;
        b = nb;
    }
    for (size_t i = quotients.size(); i-- > 0;) {
        if (stop)
            (*stop)();
        last = quotients[i] + last.inv();
    }
    return last;
}

size_t RationalApproximator::cached_quotients(const QNumber &x) const
{
    auto it = cf_cache.find(x);
    return it == cf_cache.end() ? 0 : it->second.quotients.size();
}

} // namespace na
} // namespace trux
