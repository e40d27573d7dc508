// The decision heuristic of the interval floating-point search: the
// special values are settled first, then intervals are halved, the
// candidates taken in turn; fixed terms end the search.
#include "smt/fp/fpicacdclsolver.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

namespace trux {
namespace fp {
namespace {

struct Fixture {
    TermManager m;
    IEEEFloat::format f{3, 5};
    FpIntervalDomain domain{&m};
    FpBoundsTrail trail{domain};
    FpDecDepManager dec_dep{&m};
    FpIntervalDecisionHeuristic h{domain, trail, dec_dep};
    // The decision order the dependency manager would have computed.
    void order(const std::vector<const Term_ *> &terms, size_t split)
    {
        dec_dep.decision_order = terms;
        dec_dep.order_split = split;
    }
    const Term_ *x = m.make_constant(m.make_symbol("x", m.get_fp_type(3, 5)));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.get_fp_type(3, 5)));

    IEEEFloat num(long v) { return IEEEFloat::from_number(QNumber(v), f, IEEEFloat::ROUND_NEAREST_EVEN); }
    // Makes the decision hold in the trail.
    void apply(const FpBoundElement *e)
    {
        FpValueInterval &i = trail.get_interval(e->term());
        i.info.push_back(e->is_lower() ? FpValueInterval::INFO_LOWER : FpValueInterval::INFO_UPPER);
        (e->is_lower() ? i.lower : i.upper).push_back(e->value);
    }
};

TEST(FpIntervalDecision, SpecialValuesFirstThenMidpoints)
{
    Fixture s;
    s.order({s.x}, 0);
    IEEEFloat minf = s.num(0), pinf = s.num(0);
    minf.self_inf(true);
    pinf.self_inf(false);
    IEEEFloat after_minf = minf, before_pinf = pinf;
    after_minf.packed_next(true);
    before_pinf.packed_next(false);
    // NaN is excluded by x >= -inf; then each infinity by the value next to it.
    const FpBoundElement *e = s.h.decide();
    ASSERT_EQ(e->term(), s.x);
    EXPECT_TRUE(e->is_lower());
    EXPECT_TRUE(packed_eq(e->value, minf)) << e->to_str();
    s.apply(e);
    e = s.h.decide();
    EXPECT_TRUE(e->is_lower());
    EXPECT_TRUE(packed_eq(e->value, after_minf)) << e->to_str();
    s.apply(e);
    e = s.h.decide();
    EXPECT_FALSE(e->is_lower());
    EXPECT_TRUE(packed_eq(e->value, before_pinf)) << e->to_str();
    s.apply(e);
    // The sign: a zero, on either side.
    e = s.h.decide();
    EXPECT_TRUE(e->value.is_zero()) << e->to_str();
    EXPECT_EQ(e->is_lower(), !e->value.get_sign()) << e->to_str();
    s.apply(e);
    // Then the midpoint of a finite one-signed interval, strictly inside.
    FpValueInterval &i = s.trail.get_interval(s.x);
    IEEEFloat lo = i.lo(), hi = i.hi();
    e = s.h.decide();
    EXPECT_TRUE(packed_eq(e->value, s.h.pick_mid_point(s.x)));
    EXPECT_TRUE(packed_lt(lo, e->value) && packed_lt(e->value, hi)) << e->to_str();
}

TEST(FpIntervalDecision, CandidatesInTurnAndTopWhenFixed)
{
    Fixture s;
    s.order({s.x, s.y}, 1);
    for (const Term_ *t : {s.x, s.y}) {
        FpValueInterval &i = s.trail.get_interval(t);
        i.lower.push_back(s.num(1));
        i.upper.push_back(s.num(4));
        i.info.push_back(true);
        i.info.push_back(false);
    }
    // The first tier is used alone while it has a candidate.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.h.decide()->term(), s.x);
    FpValueInterval &ix = s.trail.get_interval(s.x);
    ix.upper.push_back(s.num(1));
    ix.info.push_back(false);
    EXPECT_TRUE(s.h.singleton(s.x));
    EXPECT_EQ(s.h.decide()->term(), s.y);
    // With the two tiers mixed, the term after the last decision comes next.
    s.order({s.x, s.y}, 0);
    ix.upper.pop_back();
    ix.info.pop_back();
    EXPECT_EQ(s.h.decide()->term(), s.x) << "y was last: x follows it";
    EXPECT_EQ(s.h.decide()->term(), s.y);
    for (const Term_ *t : {s.x, s.y}) {
        FpValueInterval &i = s.trail.get_interval(t);
        i.upper.push_back(i.lo());
        i.info.push_back(false);
    }
    EXPECT_EQ(s.h.decide(), s.domain.top());
    s.order({}, 0);
    EXPECT_EQ(s.h.decide(), s.domain.top());
}

} // namespace
} // namespace fp
} // namespace trux
