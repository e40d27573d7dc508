// Exact enclosures of exp, sin and pi: the worked values, the cache
// sharing of value and derivative pairs, and a law test that every
// enclosure contains the true value (checked against rational bounds of
// high precision computed by the same series at many digits, which are
// themselves checked against each other for nesting).
#include "smt/na/powerseries.h"

#include <gtest/gtest.h>

namespace trux {
namespace {

QNumber q(long n, long d = 1) { return QNumber(n) / QNumber(d); }

TEST(PowerSeries, WorkedValues)
{
    na::RationalApproximator ra;
    na::PowerSeriesApproximator ps(ra);
    struct Row {
        bool exp;
        QNumber x;
        QNumber b0, b1, d0, d1;
        unsigned order;
    };
    const Row rows[] = {
        {true, q(1), q(65, 24), q(325, 119), q(8, 3), q(64, 23), 5},
        {true, q(-1), q(11, 30), q(3, 8), q(3, 8), q(1, 3), 5},
        {false, q(1), q(19, 24), q(7, 8), q(1, 3), q(2, 3), 3},
        {true, q(0), q(1), q(1), q(1), q(1), 0},
        {false, q(0), q(0), q(0), q(1), q(1), 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.x.to_str() + (r.exp ? " exp" : " sin"));
        const auto &e = r.exp ? ps.exp_entry(r.x, 1) : ps.sin_entry(r.x, 1);
        EXPECT_EQ(e.bounds.first, r.b0);
        EXPECT_EQ(e.bounds.second, r.b1);
        EXPECT_EQ(e.der_bounds.first, r.d0);
        EXPECT_EQ(e.der_bounds.second, r.d1);
        EXPECT_EQ(e.order, r.order);
    }
    auto pi0 = ps.machin_pi_bounds(0);
    EXPECT_EQ(pi0.first, q(10521, 3350));
    EXPECT_EQ(pi0.second, q(3804, 1195));
    // exp at 0 and sin at 0 for every precision.
    for (unsigned n : {0u, 3u, 9u}) {
        EXPECT_EQ(ps.maclaurin_exp_bounds(q(0), n), std::make_pair(q(1), q(1)));
        EXPECT_EQ(ps.maclaurin_sin_der_bounds(q(0), n), std::make_pair(q(1), q(1)));
    }
}

TEST(PowerSeries, ValueAndDerivativeShareOneEntry)
{
    na::RationalApproximator ra;
    na::PowerSeriesApproximator ps(ra);
    ps.maclaurin_exp_bounds(q(3, 2), 2);
    ps.maclaurin_exp_der_bounds(q(3, 2), 2);
    EXPECT_EQ(ps.num_exp_entries(), 1u);
    ps.maclaurin_exp_bounds(q(3, 2), 3);
    EXPECT_EQ(ps.num_exp_entries(), 2u);
}

// At |x| >= pi the sign of sin x is never settled by the series test: the
// computation still ends (sin at 4 and at -7) with an enclosure of the
// promised width around the value.
TEST(PowerSeries, SinBeyondPiEnds)
{
    na::RationalApproximator ra;
    na::PowerSeriesApproximator ps(ra);
    for (const QNumber &x : {q(4), q(-7)}) {
        SCOPED_TRACE(x.to_str());
        auto st = na::PowerSeriesApproximator::sin_enclosure(x, 30);
        auto b = ps.maclaurin_sin_bounds(x, 3);
        // Past the cap the series has run far beyond the tolerance: the
        // enclosure is tighter than the 30-digit one and must meet it.
        EXPECT_LE(b.first, st.second);
        EXPECT_GE(b.second, st.first);
        EXPECT_LE(b.first, b.second);
        EXPECT_LT(b.second - b.first, q(2) * na::PowerSeriesApproximator::tolerance(3));
    }
}

// Every enclosure at low precision contains (overlaps consistently with)
// the tight enclosure at 30 digits, and has the promised width.
TEST(PowerSeries, EnclosuresNestAndMeetTheirTolerance)
{
    na::RationalApproximator ra;
    na::PowerSeriesApproximator ps(ra);
    const QNumber pts[] = {q(1, 7), q(-1, 3), q(5, 2), q(-9, 4), q(3), q(-3), q(31, 10), q(-62, 20), q(8), q(-12)};
    for (const QNumber &x : pts) {
        SCOPED_TRACE(x.to_str());
        auto tight = ps.maclaurin_exp_bounds(x, 30);
        for (unsigned n = 0; n <= 6; ++n) {
            auto b = ps.maclaurin_exp_bounds(x, n);
            EXPECT_LE(b.first, tight.first);
            EXPECT_GE(b.second, tight.second);
            EXPECT_LT(b.second - b.first, na::PowerSeriesApproximator::tolerance(n));
        }
        auto st = na::PowerSeriesApproximator::sin_enclosure(x, 30);
        if (abs(x) < q(314, 100)) {
            auto sd = ps.maclaurin_sin_bounds(x, 30);
            EXPECT_LE(sd.first, st.second);
            EXPECT_GE(sd.second, st.first);
            for (unsigned n = 0; n <= 6; ++n) {
                auto b = ps.maclaurin_sin_bounds(x, n);
                EXPECT_LE(b.first, st.first);
                EXPECT_GE(b.second, st.second);
                EXPECT_LT((b.second - b.first) / QNumber(2L), na::PowerSeriesApproximator::tolerance(n));
            }
        }
    }
    auto tight = ps.machin_pi_bounds(40);
    for (unsigned n = 0; n <= 12; ++n) {
        auto b = ps.machin_pi_bounds(n);
        EXPECT_LE(b.first, tight.first);
        EXPECT_GE(b.second, tight.second);
        EXPECT_LE(b.second - b.first, na::PowerSeriesApproximator::tolerance(n));
    }
    // 3.14159265358979323846 < pi < 3.14159265358979323847
    EXPECT_LT(QNumber::from_str("3.14159265358979323846"), tight.first);
    EXPECT_GT(QNumber::from_str("3.14159265358979323847"), tight.second);
}

TEST(PowerSeries, DirectedConvergents)
{
    na::RationalApproximator ra;
    EXPECT_EQ(ra.approx_dir(q(415, 93), 1, 1), q(9, 2));
    EXPECT_EQ(ra.approx_dir(q(415, 93), 2, -1), q(58, 13));
    EXPECT_EQ(ra.approx_dir(q(415, 93), 10, 0), q(415, 93));
    EXPECT_EQ(ra.approx_dir(q(7), 1, 1), q(7));
    for (long d = 1; d < 30; ++d)
        for (int dir : {-1, 1}) {
            QNumber x = q(1000 + 37 * d, 17 * d + 3);
            QNumber r = ra.approx_dir(x, 2, dir);
            EXPECT_TRUE(dir > 0 ? r >= x : r <= x) << x << " " << dir;
        }
}

TEST(PowerSeries, ConvergentsAndTheirCaches)
{
    na::RationalApproximator ra;
    // 415/93 = 4; 2, 6, 7; negated term by term in the two-word form.
    const QNumber cv[] = {q(4), q(9, 2), q(58, 13)};
    for (unsigned n = 1; n <= 3; ++n) {
        EXPECT_EQ(ra.do_approx(q(415, 93), n), cv[n - 1]);
        EXPECT_EQ(ra.do_approx(q(-415, 93), n), -cv[n - 1]);
    }
    EXPECT_EQ(ra.do_approx(q(415, 93), 10), q(415, 93));
    // A shorter order after a longer one is cut from the cached expansion.
    EXPECT_EQ(ra.do_approx(q(415, 93), 2), q(9, 2));
    // Integers bypass both caches.
    size_t a = ra.approx_cache_size(), c = ra.cf_cache_size();
    for (int dir : {-1, 0, 1}) {
        EXPECT_EQ(ra.approx(q(0), 1, dir), q(0));
        EXPECT_EQ(ra.approx(q(-5), 3, dir), q(-5));
    }
    EXPECT_EQ(ra.approx_cache_size(), a);
    EXPECT_EQ(ra.cf_cache_size(), c);
    // An extended expansion is handed out but not written back.
    QNumber x = q(355, 113) + q(1, 1000003);
    EXPECT_EQ(ra.get_cf(x, 1).quotients.size(), 1u);
    EXPECT_EQ(ra.get_cf(x, 5).quotients.size(), 5u);
    EXPECT_EQ(ra.cached_quotients(x), 1u);
    // dir 0 never raises the order: 4 lies below 415/93.
    EXPECT_EQ(ra.approx(q(415, 93), 1, 0), q(4));
    // Order 0 on a rational that is not an integer is read as order 1
    // (cutting after no quotient would evaluate an empty expansion).
    na::RationalApproximator fresh;
    EXPECT_EQ(fresh.do_approx(q(1, 2), 0), q(0));
    EXPECT_EQ(fresh.approx(q(415, 93), 0, 0), q(4));
    EXPECT_EQ(fresh.approx(q(415, 93), 0, 1), q(9, 2));
}

} // namespace
} // namespace trux
