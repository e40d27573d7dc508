// Pieces of conflict analysis in the interval floating-point search: the
// search frames built from the trail, the explanations of learnt-clause
// propagations with and without generalisation, and the text forms.
#include "smt/fp/fpicdeduction.h"
#include "smt/fp/fpicdepmanager.h"
#include "smt/fp/fpicheuristics.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace trux {
namespace fp {
namespace {

struct Fixture {
    TermManager m;
    IEEEFloat::format f{3, 5};
    FpIntervalDomain domain{&m};
    FpBoundsTrail trail{domain};
    const Term_ *x = m.make_constant(m.make_symbol("x", m.get_fp_type(3, 5)));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.get_fp_type(3, 5)));

    IEEEFloat num(long v) { return IEEEFloat::from_number(QNumber(v), f, IEEEFloat::ROUND_NEAREST_EVEN); }
    // Appends a bound to the trail and narrows its term's interval.
    void push(const Term_ *t, bool lower, long v)
    {
        const FpBoundElement *e = domain.new_element(t, lower, num(v));
        trail.elements.push_back(e);
        FpValueInterval &i = trail.get_interval(t);
        i.info.push_back(lower ? FpValueInterval::INFO_LOWER : FpValueInterval::INFO_UPPER);
        (lower ? i.lower : i.upper).push_back(num(v));
    }
};

TEST(FpSearchFrames, LimitsComeFromEarlierBoundsDownToTheRootLevel)
{
    Fixture s;
    s.push(s.x, true, 1);  // root level
    s.push(s.x, true, 2);
    s.push(s.x, false, 6);
    s.push(s.x, true, 3);
    s.push(s.y, true, 4);
    FpIntervalChoiceHeuristic h(s.domain, s.trail);
    FpValueElement conflict;
    conflict[s.x] = s.trail.get_interval(s.x);
    h.root_trail_size = 1;
    std::vector<FpIntervalSearchFrame> &frames = h.get_search_candidates(conflict);
    ASSERT_EQ(frames.size(), 2u) << "a lower and an upper frame on x; y is not in the conflict";
    const FpIntervalSearchFrame *lo = frames[0].bound.is_lower() ? &frames[0] : &frames[1];
    const FpIntervalSearchFrame *hi = lo == &frames[0] ? &frames[1] : &frames[0];
    EXPECT_TRUE(packed_eq(lo->bound.value, s.num(3)));
    // (-1, root value), (pos of x>=2 + 1, root value), (pos of x>=3 + 1, 2)
    ASSERT_EQ(lo->limits.size(), 3u);
    EXPECT_EQ(lo->limits[0].first, -1);
    EXPECT_TRUE(packed_eq(lo->limits[0].second, s.num(1)));
    EXPECT_EQ(lo->limits[1].first, 2);
    EXPECT_TRUE(packed_eq(lo->limits[1].second, s.num(1)));
    EXPECT_EQ(lo->limits[2].first, 4);
    EXPECT_TRUE(packed_eq(lo->limits[2].second, s.num(2)));
    EXPECT_FALSE(lo->max_limit_inf());
    // No root-level upper bound: the upper frame may be dropped.
    ASSERT_EQ(hi->limits.size(), 2u);
    EXPECT_TRUE(hi->max_limit_inf());
    EXPECT_TRUE(hi->limits[0].second.is_inf() && !hi->limits[0].second.get_sign());

    h.root_trail_size = 0;
    std::vector<FpIntervalSearchFrame> &all = h.get_search_candidates(conflict);
    for (const FpIntervalSearchFrame &fr : all) {
        EXPECT_TRUE(fr.max_limit_inf());
        if (fr.bound.is_lower()) {
            EXPECT_TRUE(fr.limits.front().second.is_nan());
        }
    }
    EXPECT_TRUE(h.get_search_candidates(FpValueElement()).empty());
    while (!s.trail.elements.empty()) {
        s.domain.release_element(s.trail.elements.back());
        s.trail.elements.pop_back();
    }
}

// A bound met only at the root level can only fall back to itself; a frame
// without limits keeps its max limit alone; frames order by their latest
// tightening, and the text form shows the back limit, the count and the
// step budget.
TEST(FpSearchFrames, RootOnlyBoundsOrderAndTextForm)
{
    Fixture s;
    s.push(s.y, false, 7); // root level: position 0
    s.push(s.y, false, 5); // root level too, below the topmost one
    s.push(s.x, true, 1);
    s.push(s.x, true, 2);
    FpIntervalChoiceHeuristic h(s.domain, s.trail);
    h.root_trail_size = 2;
    FpValueElement conflict;
    conflict[s.x] = s.trail.get_interval(s.x);
    conflict[s.y] = s.trail.get_interval(s.y);
    std::vector<FpIntervalSearchFrame> &frames = h.get_search_candidates(conflict);
    ASSERT_EQ(frames.size(), 2u);
    const FpIntervalSearchFrame &fy = frames[0].bound.term() == s.y ? frames[0] : frames[1];
    const FpIntervalSearchFrame &fx = &fy == &frames[0] ? frames[1] : frames[0];
    // Only the topmost root element of y counts: its one limit is (-1, 5).
    ASSERT_EQ(fy.limits.size(), 1u);
    EXPECT_EQ(fy.limits[0].first, -1);
    EXPECT_TRUE(packed_eq(fy.limits[0].second, s.num(5)));
    EXPECT_FALSE(fy.max_limit_inf());
    // x: (-1, NaN), (3, NaN), (4, 1).
    ASSERT_EQ(fx.limits.size(), 3u);
    EXPECT_TRUE(fx.max_limit_inf());
    EXPECT_EQ(fx.limits.back().first, 4);
    EXPECT_TRUE(fy < fx);
    EXPECT_FALSE(fx < fy);

    std::ostringstream b;
    fx.bound.print(b);
    EXPECT_EQ(fx.to_str(), "S[" + b.str() + ", " + s.num(1).to_str() + ", 4, 3, 0]");

    FpIntervalSearchFrame bare(false, s.x, s.num(3));
    bare.budget = 7;
    std::ostringstream bb;
    bare.bound.print(bb);
    EXPECT_EQ(bare.to_str(), "S[" + bb.str() + ", 0, 7]");
    bare.set_max_limit(s.num(6));
    bare.fix_limits();
    ASSERT_EQ(bare.limits.size(), 1u);
    EXPECT_EQ(bare.limits[0].first, -1);
    EXPECT_TRUE(packed_eq(bare.limits[0].second, s.num(6)));
    bare.set_max_limit_inf();
    EXPECT_TRUE(bare.max_limit.is_inf() && !bare.max_limit.get_sign());

    while (!s.trail.elements.empty()) {
        s.domain.release_element(s.trail.elements.back());
        s.trail.elements.pop_back();
    }
}

// The learnt clause (x <= 1) or (y >= 2) propagated y >= 2 while x >= 5
// holds: the explanation needs only x above 1.
TEST(FpAbduction, LearntClauseExplanations)
{
    for (int level : {0, 1}) {
        Fixture s;
        s.push(s.x, true, 5);
        FpBoundsConstraint clause;
        clause.emplace_back(s.x, false, s.num(1));
        clause.emplace_back(s.y, true, s.num(2));
        FpIntervalChoiceHeuristic h(s.domain, s.trail);
        FpIntervalAbductionManager abd(nullptr, s.domain, level, false, true, 0, false);
        FpIntervalAbductionManager::stats st;
        abd.set_stats(st);
        const FpBoundElement *b = s.domain.new_element(s.y, true, s.num(2));
        std::vector<const FpBoundElement *> out;
        abd.abduce(h, s.trail, 0, b, clause, false, out);
        IEEEFloat above1 = s.num(1);
        above1.packed_next(true);
        ASSERT_EQ(out.size(), 1u) << "level " << level;
        EXPECT_EQ(out[0]->term(), s.x);
        EXPECT_TRUE(out[0]->is_lower());
        EXPECT_TRUE(packed_eq(out[0]->value, above1)) << out[0]->to_str();
        EXPECT_EQ(st.syntactic_generalizations, level == 1 ? 1u : 0u);
        EXPECT_EQ(st.calls, 1u);
        for (const FpBoundElement *e : out) s.domain.release_element(e);
        s.domain.release_element(b);
        s.domain.release_element(s.trail.elements.back());
    }
}

// The same clause: with x's lower bound already just above 1 the negated
// literal is no weaker and nothing is counted; as the clause of a conflict
// (no bound resolved, y <= 1 on the trail) no literal is skipped and each
// contributes its negation.
TEST(FpAbduction, LearntClauseExplanationEdges)
{
    for (bool conflict : {false, true}) {
        SCOPED_TRACE(conflict);
        Fixture s;
        IEEEFloat above1 = s.num(1), below2 = s.num(2);
        above1.packed_next(true);
        below2.packed_next(false);
        const FpBoundElement *xl = s.domain.new_element(s.x, true, conflict ? s.num(5) : above1);
        s.trail.elements.push_back(xl);
        FpValueInterval &xi = s.trail.get_interval(s.x);
        xi.info.push_back(FpValueInterval::INFO_LOWER);
        xi.lower.push_back(xl->value);
        if (conflict) s.push(s.y, false, 1);
        FpBoundsConstraint clause;
        clause.emplace_back(s.x, false, s.num(1));
        clause.emplace_back(s.y, true, s.num(2));
        FpIntervalChoiceHeuristic h(s.domain, s.trail);
        FpIntervalAbductionManager abd(nullptr, s.domain, 1, false, true, 0, false);
        FpIntervalAbductionManager::stats st;
        abd.set_stats(st);
        const FpBoundElement *b = conflict ? s.domain.bottom() : s.domain.new_element(s.y, true, s.num(2));
        std::vector<const FpBoundElement *> out;
        abd.abduce(h, s.trail, 0, b, clause, false, out);
        ASSERT_EQ(out.size(), conflict ? 2u : 1u);
        for (const FpBoundElement *e : out) {
            if (e->term() == s.x) {
                EXPECT_TRUE(e->is_lower() && packed_eq(e->value, above1)) << e->to_str();
            } else {
                EXPECT_TRUE(conflict && e->term() == s.y && !e->is_lower() && packed_eq(e->value, below2))
                    << e->to_str();
            }
        }
        EXPECT_EQ(st.syntactic_generalizations, conflict ? 2u : 0u);
        for (const FpBoundElement *e : out) s.domain.release_element(e);
        if (!conflict) s.domain.release_element(b);
        while (!s.trail.elements.empty()) {
            s.domain.release_element(s.trail.elements.back());
            s.trail.elements.pop_back();
        }
    }
}

TEST(FpAbduction, TheoryLiteralExplanationIsRemovedWhereTheConflictDoesNotNeedIt)
{
    // x < y with x >= 3 and y <= 2 on the trail, plus a bound on x from
    // above that plays no part: generalisation keeps y <= 2 and x >= 3 only.
    Fixture s;
    s.push(s.x, false, 6);
    s.push(s.x, true, 3);
    s.push(s.y, false, 2);
    FpTLitConstraint lt(TheoryLit(s.m.make_fp_lt(s.x, s.y), false));
    FpIntervalChoiceHeuristic h(s.domain, s.trail);
    Logger logger;
    std::ostringstream log;
    logger.set_stream(&log);
    logger.set_verbosity(3);
    logger.enable_section("FPACDCL");
    FpIntervalAbductionManager abd(&logger, s.domain, 1, false, true, 0, false);
    std::vector<const FpBoundElement *> out;
    abd.abduce(h, s.trail, 2, s.domain.bottom(), lt, false, out);
    for (const FpBoundElement *e : out)
        EXPECT_FALSE(e->term() == s.x && !e->is_lower()) << "kept " << e->to_str();
    EXPECT_EQ(out.size(), 2u);
    // The removal is logged, and so is the propagation of every test.
    EXPECT_NE(log.str().find("FPABD - REMOVED: "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("BEGIN PROPAGATION"), std::string::npos) << log.str();
    for (const FpBoundElement *e : out) s.domain.release_element(e);
    while (!s.trail.elements.empty()) {
        s.domain.release_element(s.trail.elements.back());
        s.trail.elements.pop_back();
    }
}

// x < y fails with y <= 1 (after y <= 2) and x >= 3 on the trail, no root
// level. Neither bound can go, and the cheap search moves y's bound out to
// its earlier value 2, where the conflict still holds; x >= 3 stays, since
// dropping it loses the conflict.
TEST(FpAbduction, CheapSearchRelaxesToAnEarlierBound)
{
    Fixture s;
    s.push(s.y, false, 2);
    s.push(s.y, false, 1);
    s.push(s.x, true, 3);
    FpTLitConstraint lt(TheoryLit(s.m.make_fp_lt(s.x, s.y), false));
    FpIntervalChoiceHeuristic h(s.domain, s.trail);
    FpIntervalAbductionManager abd(nullptr, s.domain, 1, false, true, 0, false);
    FpIntervalAbductionManager::stats st;
    abd.set_stats(st);
    std::vector<const FpBoundElement *> out;
    abd.abduce(h, s.trail, 3, s.domain.bottom(), lt, false, out);
    ASSERT_EQ(out.size(), 2u);
    for (const FpBoundElement *e : out) {
        if (e->term() == s.x) {
            EXPECT_TRUE(e->is_lower() && packed_eq(e->value, s.num(3))) << e->to_str();
        } else {
            EXPECT_TRUE(e->term() == s.y && !e->is_lower() && packed_eq(e->value, s.num(2))) << e->to_str();
        }
    }
    EXPECT_EQ(st.search_generalizations, 1u);
    for (const FpBoundElement *e : out) s.domain.release_element(e);
    while (!s.trail.elements.empty()) {
        s.domain.release_element(s.trail.elements.back());
        s.trail.elements.pop_back();
    }
}

// Bounds that do not reproduce the conflict in one round of propagation
// (x < y with x >= 1 and y <= 2 holds for x = 1, y = 2) are handed back as
// they are, without a single test of the search.
TEST(FpAbduction, SearchKeepsBoundsThatDoNotReproduceTheConflict)
{
    Fixture s;
    s.push(s.x, false, 6);
    s.push(s.x, true, 1);
    s.push(s.y, false, 2);
    FpTLitConstraint lt(TheoryLit(s.m.make_fp_lt(s.x, s.y), false));
    FpIntervalChoiceHeuristic h(s.domain, s.trail);
    FpIntervalAbductionManager abd(nullptr, s.domain, 1, false, false, 0, false);
    FpIntervalAbductionManager::stats st;
    abd.set_stats(st);
    std::vector<const FpBoundElement *> out;
    abd.abduce(h, s.trail, 3, s.domain.bottom(), lt, false, out);
    std::set<std::string> got;
    for (const FpBoundElement *e : out) got.insert(e->to_str());
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(st.search_attempts, 0u);
    EXPECT_EQ(st.search_generalizations, 0u);
    for (const FpBoundElement *e : out) s.domain.release_element(e);
    while (!s.trail.elements.empty()) {
        s.domain.release_element(s.trail.elements.back());
        s.trail.elements.pop_back();
    }
}

TEST(FpIntervalText, IntervalsAndValueElements)
{
    Fixture s;
    FpValueInterval i;
    EXPECT_EQ(i.to_str(), "[EMPTY]");
    i.init(&s.m, s.x);
    std::string whole = i.to_str();
    EXPECT_EQ(whole.back(), '1');
    i.info.push_back(FpValueInterval::INFO_LOWER);
    i.lower.push_back(s.num(1));
    EXPECT_EQ(i.to_str(), "[" + s.num(1).to_str() + ":" + i.upper.back().to_str() + "]2");
    FpValueElement e;
    e[s.x] = i;
    EXPECT_EQ(e.to_str(), s.x->to_shallow_str() + "{" + std::to_string(s.x->id) + "} := " + i.to_str() + "\n");
    EXPECT_EQ(FpValueElement().to_str(), "");
}

// Split points: the arithmetic midpoint rounds down, infinite ends stand
// for the largest finite value, and the packed midpoint moves upward from
// the lower end.
TEST(FpSplitPoints, ArithmeticAndPackedMidpoints)
{
    Fixture s;
    const IEEEFloat::format f(8, 23);
    auto n = [&](double d) {
        return IEEEFloat::from_number(QNumber(static_cast<long>(d * 4)) / QNumber(4L), f, IEEEFloat::ROUND_NEAREST_EVEN);
    };
    IEEEFloat pinf(f, IEEEFloat::ROUND_NEAREST_EVEN), minf = pinf, pz = pinf, mz = pinf, nan = pinf;
    pinf.self_inf(false);
    minf.self_inf(true);
    pz.self_zero(false);
    mz.self_zero(true);
    nan.self_nan();
    const IEEEFloat mx = IEEEFloat::max_value(f);
    IEEEFloat half_max = mx, one_up = n(1), least = pz;
    half_max.set_rounding_mode(IEEEFloat::ROUND_MINUS_INF);
    half_max /= n(2);
    one_up.next_representable(true);
    least.next_representable(true);
    EXPECT_EQ(mx.to_str(), IEEEFloat::from_bits(QNumber(0x7f7fffffL), f).to_str());
    struct Case {
        bool avg;
        IEEEFloat a, b, want;
    };
    const std::vector<Case> cases{
        {true, n(1), n(2), n(1.5)},      {true, n(2), n(1), n(1.5)},   {true, minf, pinf, pz},
        {true, pinf, pinf, pz},          {true, pz, pinf, half_max},   {true, n(1), one_up, n(1)},
        {true, mz, pz, mz},              {false, n(-2), n(-1), n(-1.5)}, {false, n(-1), n(-2), n(-1.5)},
        {false, n(1), n(2), n(1.5)},     {false, n(3), n(3), IEEEFloat::from_bits(QNumber(0x40400001L), f)},
        {false, pz, pz, least},          {false, mz, pz, pz},          {false, n(-3), n(3), pz},
        {false, nan, minf, minf},
    };
    for (const Case &c : cases) {
        const IEEEFloat r = c.avg ? utils::pick_mid_avg(c.a, c.b) : utils::pick_mid_packed(c.a, c.b);
        EXPECT_TRUE(packed_eq(r, c.want)) << (c.avg ? "avg " : "packed ") << c.a.to_str() << " " << c.b.to_str()
                                          << ": " << r.to_str();
    }
    // A NaN end: the arithmetic midpoint is the packed one, in either order.
    EXPECT_TRUE(packed_eq(utils::pick_mid_avg(nan, n(4)), utils::pick_mid_packed(nan, n(4))));
    EXPECT_TRUE(packed_eq(utils::pick_mid_avg(n(4), nan), utils::pick_mid_packed(n(4), nan)));
}

// The trail dump: the leaves only, by term id, framed.
TEST(FpIntervalText, TrailDumpListsLeavesByTermId)
{
    Fixture s;
    const Term_ *rne = s.m.make_fprounding_even();
    const Term_ *sum = s.m.make_fp_add(rne, s.x, s.y);
    testing::internal::CaptureStdout();
    s.trail.debug_dump(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BEGIN VALUE DOMAIN\nEND VALUE DOMAIN\n");
    // A function application and an array read are leaves too.
    const Type *F = s.m.get_fp_type(3, 5);
    const Term_ *fx =
        s.m.make_uninterpreted_function(s.m.make_symbol("g", s.m.get_function_type({F}, F)), {s.x});
    const Term_ *arr = s.m.make_constant(s.m.make_symbol("arr", s.m.get_array_type(s.m.int_type, F)));
    const Term_ *rd = s.m.make_array_read(arr, s.m.make_number(1));
    for (const Term_ *t : {rd, sum, fx, s.y, s.x}) s.trail.get_interval(t);
    testing::internal::CaptureStdout();
    s.trail.debug_dump(true);
    const std::string leaves = testing::internal::GetCapturedStdout();
    auto line = [&](const Term_ *t) { return " " + t->to_shallow_str() + " := " + s.trail.get_interval(t).to_str() + "\n"; };
    EXPECT_EQ(leaves, "BEGIN VALUE DOMAIN\n" + line(s.x) + line(s.y) + line(fx) + line(rd) + "END VALUE DOMAIN\n");
    testing::internal::CaptureStdout();
    s.trail.debug_dump(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(sum->to_shallow_str()), std::string::npos);
}

// Two variables defined from each other through asserted definitions go
// by id; among many defined variables whose dependencies run against the
// ids (each defined from the next younger one, the youngest from the
// oldest), every term is still placed once in its group.
TEST(FpDecisionOrder, DependencyCyclesGoByIdAndKeepEveryTerm)
{
    TermManager m;
    auto var = [&](const std::string &n) { return m.make_constant(m.make_symbol(n, m.get_fp_type(3, 5))); };
    const Term_ *rne = m.make_fprounding_even();
    const Term_ *a = var("a"), *b = var("b"), *c = var("c");
    FpDecDepManager d(&m);
    for (const Term_ *def : {m.make_equal(a, m.make_fp_add(rne, b, c)), m.make_equal(b, m.make_fp_mul(rne, a, a))}) {
        d.tell_atom(def);
        d.active_lits.insert(TheoryLit(def, false).word());
    }
    d.compute_order();
    ASSERT_EQ(d.decision_order.size(), 3u);
    EXPECT_EQ(d.order_split, 1u);
    EXPECT_EQ(d.decision_order[0], c);
    EXPECT_EQ(d.decision_order[1], a->id < b->id ? a : b);

    FpDecDepManager e(&m);
    std::vector<const Term_ *> xs;
    for (int i = 0; i < 100; ++i) xs.push_back(var("v" + std::to_string(i)));
    const Term_ *free_var = var("free");
    for (int i = 0; i < 100; ++i) {
        const Term_ *next = i + 1 < 100 ? xs[i + 1] : xs[0];
        const Term_ *def = m.make_equal(xs[i], m.make_fp_add(rne, next, free_var));
        e.tell_atom(def);
        e.active_lits.insert(TheoryLit(def, false).word());
    }
    e.compute_order();
    ASSERT_EQ(e.decision_order.size(), 101u);
    EXPECT_EQ(e.order_split, 1u);
    EXPECT_EQ(e.decision_order[0], free_var);
    std::set<const Term_ *> seen(e.decision_order.begin() + 1, e.decision_order.end());
    EXPECT_EQ(seen, std::set<const Term_ *>(xs.begin(), xs.end()));
}

} // namespace
} // namespace fp
} // namespace trux

namespace trux {
namespace fp {
namespace {

TEST(FpDecisionOrder, DefinedVariablesComeAfterTheVariablesTheyDependOn)
{
    TermManager m;
    auto var = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.get_fp_type(3, 5))); };
    const Term_ *x = var("x"), *y = var("y"), *z = var("z"), *w = var("w"), *u = var("u");
    const Term_ *rne = m.make_fprounding_even();
    const Term_ *def_x = m.make_equal(x, m.make_fp_add(rne, y, z));
    const Term_ *def_w = m.make_fp_equal(m.make_fp_mul(rne, x, x), w);
    const Term_ *self_u = m.make_equal(u, m.make_fp_add(rne, u, y));
    const Term_ *r = m.make_constant(m.make_symbol("r", m.get_fprounding_type()));
    FpDecDepManager d(&m);
    for (const Term_ *a : {def_x, def_w, self_u, m.make_equal(r, rne), m.make_fp_lt(y, z)}) d.tell_atom(a);
    d.active_lits.insert(TheoryLit(def_x, false).word());
    d.active_lits.insert(TheoryLit(def_w, false).word());
    d.compute_order();
    auto pos = [&](const Term_ *t) {
        return std::find(d.decision_order.begin(), d.decision_order.end(), t) - d.decision_order.begin();
    };
    ASSERT_EQ(d.decision_order.size(), 5u) << "the rounding-mode equality adds no decision term";
    EXPECT_EQ(d.order_split, 2u);
    EXPECT_LT(pos(y), 2);
    EXPECT_LT(pos(z), 2);
    EXPECT_LT(pos(x), pos(w)) << "w is defined from x";
    EXPECT_GE(pos(u), 2) << "a self-referring definition still counts as defined";
    EXPECT_TRUE(d.depends_on(x, y));
    EXPECT_FALSE(d.depends_on(u, y));
    d.active_lits.clear();
    d.active_lits.insert(TheoryLit(def_x, true).word());
    EXPECT_FALSE(d.depends_on(x, y)) << "a definition asserted false defines nothing";
}

// An if-then-else, an array read and a conversion from a bit-vector of
// floating-point sort are single decision terms: nothing inside them is
// collected, and a definition by one of them is no definition.
TEST(FpDecisionOrder, OpaqueFloatingPointTermsAreSingleDecisionTerms)
{
    TermManager m;
    const Type *f = m.get_fp_type(3, 5);
    auto var = [&](const char *n, const Type *t) { return m.make_constant(m.make_symbol(n, t)); };
    const Term_ *a = var("a", f), *b = var("b", f), *y = var("y", f), *c = var("c", m.bool_type);
    const Term_ *arr = var("arr", m.get_array_type(m.get_bv_type(2), f)), *i = var("i", m.get_bv_type(2));
    const Term_ *r = var("r", m.get_fprounding_type());
    const Term_ *ite = m.make_term_ite(c, a, b), *rd = m.make_array_read(arr, i);
    const Term_ *conv = m.make_fp_from_sbv(3, 5, r, var("k", m.get_bv_type(4)));
    FpDecDepManager d(&m);
    d.tell_atom(m.make_fp_lt(ite, y));
    d.tell_atom(m.make_fp_lt(rd, conv));
    d.tell_atom(m.make_equal(ite, conv));
    d.compute_order();
    EXPECT_EQ(std::set<const Term_ *>(d.decision_order.begin(), d.decision_order.end()),
              (std::set<const Term_ *>{ite, y, rd, conv}));
    EXPECT_EQ(d.order_split, d.decision_order.size()) << "both sides of the equality are leaves";
}

// Many defined variables are still ordered by their dependencies: w is
// older than x0 but defined from it.
TEST(FpDecisionOrder, ManyDefinitionsKeepTheirDependencies)
{
    TermManager m;
    auto var = [&](const std::string &n) { return m.make_constant(m.make_symbol(n, m.get_fp_type(3, 5))); };
    const Term_ *rne = m.make_fprounding_even();
    const Term_ *w = var("w"), *y = var("y");
    FpDecDepManager d(&m);
    std::vector<const Term_ *> xs;
    for (int i = 0; i < 300; ++i) {
        xs.push_back(var("x" + std::to_string(i)));
        const Term_ *def = m.make_equal(xs.back(), m.make_fp_add(rne, y, y));
        d.tell_atom(def);
        d.active_lits.insert(TheoryLit(def, false).word());
    }
    const Term_ *def_w = m.make_equal(w, m.make_fp_mul(rne, xs[0], xs[0]));
    d.tell_atom(def_w);
    d.active_lits.insert(TheoryLit(def_w, false).word());
    d.compute_order();
    auto pos = [&](const Term_ *t) {
        return std::find(d.decision_order.begin(), d.decision_order.end(), t) - d.decision_order.begin();
    };
    EXPECT_EQ(d.order_split, 1u);
    EXPECT_LT(pos(xs[0]), pos(w));
    EXPECT_LT(pos(xs[1]), pos(xs[2]));
}

} // namespace
} // namespace fp
} // namespace trux
