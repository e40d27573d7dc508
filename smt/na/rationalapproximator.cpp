// Continued-fraction convergents: a_0 = floor(x), x_1 = 1/(x - a_0), ...;
// p_k = a_k p_{k-1} + p_{k-2}, q_k = a_k q_{k-1} + q_{k-2}.
#include "smt/na/rationalapproximator.h"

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

QNumber RationalApproximator::approx_dir(const QNumber &x, unsigned n, int dir) const
{
    if (x.is_integer())
        return x;
    int order = n == 0 ? 0 : static_cast<int>(n) - 1;
    std::vector<QNumber> c = convergents(x, order + 64);
    size_t i = std::min(static_cast<size_t>(order), c.size() - 1);
    if (dir > 0)
        while (i < c.size() && c[i] < x)
            ++i;
    else if (dir < 0)
        while (i < c.size() && c[i] > x)
            ++i;
    // The last convergent is x itself, so the loops stop; a longer
    // expansion than the precomputed prefix falls back to x.
    if (i >= c.size())
        return x;
    return c[i];
}

} // namespace na
} // namespace trux
