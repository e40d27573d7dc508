// Rational approximation by continued fractions: a rational is replaced by
// a convergent of its expansion (the value of the expansion cut after a
// number of partial quotients, the order), optionally pushed to lie above
// or below it. Used to pick lemma points and coefficients with small
// numerators and denominators near values whose exact digits have grown
// large. Expansions and convergents are cached per rational (and order).
#pragma once

#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trux {
class TerminationTest;
namespace na {

class RationalApproximator {
public:
    struct ContinuedFraction {
        QNumber value;
        std::vector<QNumber> quotients;
        QNumber rest; // the complete quotient still to expand, 0 once ended
    };

    // The convergent of x with n partial quotients (x itself when the
    // expansion is shorter); with dir > 0 the order is raised until the
    // result is not below x, with dir < 0 until it is not above x.
    QNumber approx(const QNumber &x, unsigned n, int dir);
    QNumber do_approx(const QNumber &x, unsigned n);
    // The expansion of x with at least n quotients unless it ends sooner.
    ContinuedFraction get_cf(const QNumber &x, unsigned n);

    // The convergents p_k/q_k of x by floors, k = 0 .. order (all of them
    // when the expansion is shorter); the last one is x itself when order
    // is large enough.
    std::vector<QNumber> convergents(const QNumber &x, int order) const;
    // The floor convergent of the given index (x itself when the expansion
    // is shorter).
    QNumber approx(const QNumber &x, int order) const;
    QNumber approx_dir(const QNumber &x, unsigned n, int dir) { return approx(x, n, dir); }

    size_t approx_cache_size() const { return approx_cache.size(); }
    size_t cf_cache_size() const { return cf_cache.size(); }
    // The number of quotients cached for x (0 when none).
    size_t cached_quotients(const QNumber &x) const;

    struct pair_hash_eq {
        size_t operator()(const std::pair<QNumber, uint32_t> &k) const
        {
            return static_cast<size_t>((k.first.hash() << 32) | k.second);
        }
        bool operator()(const std::pair<QNumber, uint32_t> &a, const std::pair<QNumber, uint32_t> &b) const
        {
            return a.second == b.second && a.first == b.first;
        }
    };

private:
    hsh::HashMap<std::pair<QNumber, uint32_t>, QNumber, pair_hash_eq, pair_hash_eq> approx_cache;
    hsh::HashMap<QNumber, ContinuedFraction, Hasher<QNumber>> cf_cache;
};

// The simplest rational of the closed interval [lo, hi] (lo <= hi): the one
// with the least denominator, and among those the least absolute numerator.
// Found by walking the continued fractions of both ends while they agree
// (the Stern-Brocot descent); the result is an end only when the interval
// holds nothing simpler. The ends of a late refinement can have many
// thousands of digits, and each step divides them: stop, when given, is
// polled at every step.
QNumber simplest_rational(const QNumber &lo, const QNumber &hi, const TerminationTest *stop = nullptr);

} // namespace na
} // namespace trux
