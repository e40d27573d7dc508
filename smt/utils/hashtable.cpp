// Bucket-count table of the solver's hash containers.
#include "smt/utils/hashtable.h"

#include <array>

namespace trux::hsh {

const size_t primes[28] = {
    31ul,        73ul,        151ul,       313ul,        643ul,        1291ul,       2593ul,
    5233ul,      10501ul,     21013ul,     42073ul,      84181ul,      168451ul,     337219ul,
    674701ul,    1349473ul,   2699299ul,   5398891ul,    10798093ul,   21596719ul,   43193641ul,
    86387383ul,  172775299ul, 345550609ul, 691101253ul,  1382202559ul, 2764405229ul, 4294867387ul,
};

size_t next_prime(size_t at_least)
{
    for (size_t p : primes) {
        if (p >= at_least) return p;
    }
    return primes[27];
}

namespace {

// The first count whose load (as a float, the way insertion compares it)
// passes 0.7: the search starts below the exact product by more than a
// float's rounding at that size.
size_t search_threshold(size_t nbuckets)
{
    auto grows = [nbuckets](size_t c) {
        float load = static_cast<float>(c) / static_cast<float>(nbuckets);
        return static_cast<double>(load) > 0.7;
    };
    size_t c = static_cast<size_t>(0.7 * static_cast<double>(nbuckets));
    c = c > 512 ? c - 512 : 0;
    while (!grows(c)) ++c;
    return c;
}

} // namespace

size_t grow_threshold(size_t nbuckets)
{
    // Tables are sized from the prime list: their thresholds are computed
    // once (every container constructed would otherwise search again).
    static const auto thresholds = [] {
        std::array<size_t, 28> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = search_threshold(primes[i]);
        return t;
    }();
    for (size_t i = 0; i < thresholds.size(); ++i) {
        if (primes[i] == nbuckets) return thresholds[i];
        if (primes[i] > nbuckets) break;
    }
    return search_threshold(nbuckets);
}

} // namespace trux::hsh
