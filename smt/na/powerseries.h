// Exact enclosures of exp(x) and sin(x) at rational points, with a pair of
// derivative values for tangent lemmas, and of pi, to a requested number of
// decimal digits n (tolerance 10^-n). Everything is exact rational
// arithmetic; every enclosure is rigorous (truncated series with the sign
// or size of the remainder accounted for), so lemmas built from it are
// valid. Results are cached per (point, digits) and per digits for pi.
#pragma once

#include "smt/na/rationalapproximator.h"
#include "smt/utils/qnumber.h"

#include "smt/utils/hashtable.h"

#include <cstdint>
#include <utility>

namespace trux {
namespace na {

class PowerSeriesApproximator {
public:
    using Bounds = std::pair<QNumber, QNumber>;
    struct ApproxData {
        Bounds bounds{QNumber(0L), QNumber(0L)};     // first <= f(x) <= second
        Bounds der_bounds{QNumber(0L), QNumber(0L)}; // derivative pair of the two bounding polynomials
        unsigned order = ~0u;                        // series index at which the computation stopped
    };

    explicit PowerSeriesApproximator(RationalApproximator &ra) : rat_approx(ra) {}

    Bounds maclaurin_exp_bounds(const QNumber &x, unsigned n) { return exp_entry(x, n).bounds; }
    Bounds maclaurin_exp_der_bounds(const QNumber &x, unsigned n) { return exp_entry(x, n).der_bounds; }
    // Requires x = 0 or 0 < |x| < pi.
    Bounds maclaurin_sin_bounds(const QNumber &x, unsigned n) { return sin_entry(x, n).bounds; }
    Bounds maclaurin_sin_der_bounds(const QNumber &x, unsigned n) { return sin_entry(x, n).der_bounds; }
    Bounds machin_pi_bounds(unsigned n);

    void maclaurin_exp_compute(const QNumber &x, unsigned n);
    void maclaurin_sin_compute(const QNumber &x, unsigned n);
    void machin_pi_compute(unsigned n);

    const ApproxData &exp_entry(const QNumber &x, unsigned n);
    const ApproxData &sin_entry(const QNumber &x, unsigned n);
    size_t num_exp_entries() const { return exp_cache.size(); }

    // An enclosure of sin(x) for any rational x, of width at most 2*10^-n
    // (truncated power series with its remainder bound).
    static Bounds sin_enclosure(const QNumber &x, unsigned n);
    // 10^-n.
    static QNumber tolerance(unsigned n);

    // Keys (point, digits): the point's hash shifted left by 32 bits, or
    // the digit count; equal when both are equal.
    using pair_hash_eq = RationalApproximator::pair_hash_eq;

private:
    using Cache = hsh::HashMap<std::pair<QNumber, uint32_t>, ApproxData, pair_hash_eq, pair_hash_eq>;
    Cache exp_cache;
    Cache sin_cache;
    hsh::HashMap<uint32_t, Bounds> pi_cache;
    RationalApproximator &rat_approx;
};

} // namespace na
} // namespace trux
