// Rational approximation by continued fractions: the convergents of a
// rational number, from the coarsest (its floor) to the number itself.
// Used to pick lemma points with small numerators and denominators near a
// model value whose exact digits have grown large.
#pragma once

#include "smt/numbers/qnumber.h"

#include <vector>

namespace trux {
namespace na {

class RationalApproximator {
public:
    // The convergents p_k/q_k of x, k = 0 .. order (all of them when the
    // expansion is shorter); the last one is x itself when order is large
    // enough.
    std::vector<QNumber> convergents(const QNumber &x, int order) const;
    // The convergent of the given order (x itself when the expansion is
    // shorter).
    QNumber approx(const QNumber &x, int order) const;
    // The convergent with n partial quotients (n >= 1; x itself when the
    // expansion is shorter); with dir > 0 the count is raised until the
    // result is not below x, with dir < 0 until it is not above x.
    QNumber approx_dir(const QNumber &x, unsigned n, int dir) const;
    QNumber approx(const QNumber &x, unsigned n, int dir) const { return approx_dir(x, n, dir); }
};

} // namespace na
} // namespace trux
