// The private solvers of the interpolators' lemma oracle: a question that
// does not end on its own (branch and bound walks along an unbounded
// strip without an integer point) stops after a counted amount of work, at
// the same place on every run; groups of questions are bounded by the sum
// of that work.
#include "smt/api/lemmaoracle.h"
#include "smt/itp/lemmaoracle.h"
#include "smt/terms/termbank.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"
#include "tests/test_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace trux {
namespace {

const bool oracle_ready = (install_lemma_oracle_solver(), true);

// The answer to the question, the number of terms it left in a fresh
// manager, the units of work it counted and the CPU seconds it took.
struct Asked {
    int answer;
    uint64_t made, units;
    double cpu;
};

Asked ask_unbounded_strip()
{
    TermManager mgr;
    mgr.simplification_enabled = true;
    auto k = [&](const char *n, const Type *t) { return mgr.make_constant(mgr.make_symbol(n, t)); };
    const Term_ *x = k("x", mgr.int_type), *y = k("y", mgr.int_type);
    const Term_ *r = k("r", mgr.real_type), *s = k("s", mgr.real_type);
    // r + s = x - y with 1 <= 3(r + s) <= 2: no integer point, and the
    // rational strip is unbounded along x = y. (With r alone the bounds of
    // r would round to 1 <= r <= 0 at once: r = x - y is integer-valued.)
    const Term_ *d = mgr.make_plus(x, mgr.make_times(mgr.make_number(-1), y));
    const Term_ *rs = mgr.make_plus(r, s);
    const Term_ *r3 = mgr.make_times(mgr.make_number(3), rs);
    std::vector<const Term_ *> fs{mgr.make_equal(rs, d), mgr.make_leq(mgr.make_number(1), r3),
                                  mgr.make_leq(r3, mgr.make_number(2))};
    itp::LemmaOracle o(&mgr);
    itp::WorkBound bound(1, 1000);
    o.count_into(&bound);
    const uint64_t before = mgr.bank->next_id();
    const double t0 = get_cpu_time_sec();
    std::vector<int> none;
    const int r0 = o.check(fs, {}, none);
    const double cpu = get_cpu_time_sec() - t0;
    EXPECT_TRUE(bound.passed());
    return {r0, mgr.bank->next_id() - before, bound.used, cpu};
}

TEST(LemmaOracleBudget, AnUndecidedQuestionStopsAtTheSamePlaceOnEveryRun)
{
    ASSERT_TRUE(oracle_ready);
    const Asked a = ask_unbounded_strip(), b = ask_unbounded_strip();
    // Unsatisfiable, or no answer within the budget: never satisfiable.
    EXPECT_NE(a.answer, 1);
    EXPECT_EQ(a.answer, b.answer);
    EXPECT_EQ(a.made, b.made);
    EXPECT_EQ(a.units, b.units);
    // The integer solver's walk over every asserted bound at each check,
    // where such a walk spends its time, counts as work: the question ends
    // on its units far inside its time backstop of a few seconds (it took
    // over a second when that walk went uncounted).
    EXPECT_LT(a.cpu, zelk_test::scaled_limit(0.5));
}

TEST(LemmaOracleBudget, AGroupOfQuestionsOverSeveralOraclesSumsTheirWork)
{
    ASSERT_TRUE(oracle_ready);
    TermManager mgr;
    mgr.simplification_enabled = true;
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *p = mgr.make_leq(x, mgr.make_number(0));
    itp::LemmaOracle o1(&mgr), o2(&mgr);
    itp::WorkBound group(1000000, 1000), alone(1000000, 1000);
    o1.count_into(&group);
    o2.count_into(&group);
    o2.count_into(&alone);
    EXPECT_TRUE(o1.unsat({p, mgr.make_not(p)}));
    const uint64_t first = group.used;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(alone.used, 0u);
    EXPECT_FALSE(o2.unsat({p}));
    EXPECT_EQ(group.used, first + alone.used);
    EXPECT_GT(alone.used, 0u);
    EXPECT_FALSE(group.passed());
}

} // namespace
} // namespace trux
