// The private solvers of the interpolators' lemma oracle: a question that
// does not end on its own (branch and bound walks along an unbounded
// strip without an integer point) stops after a counted amount of work, at
// the same place on every run.
#include "smt/api/lemmaoracle.h"
#include "smt/itp/lemmaoracle.h"
#include "smt/terms/termbank.h"
#include "smt/terms/termmanager.h"
#include "tests/test_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace trux {
namespace {

const bool oracle_ready = (install_lemma_oracle_solver(), true);

// The answer to the question and the number of terms it left in a fresh
// manager.
struct Asked {
    int answer;
    uint64_t made;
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
    const uint64_t before = mgr.bank->next_id();
    std::vector<int> none;
    const int r0 = o.check(fs, {}, none);
    return {r0, mgr.bank->next_id() - before};
}

TEST(LemmaOracleBudget, AnUndecidedQuestionStopsAtTheSamePlaceOnEveryRun)
{
    ASSERT_TRUE(oracle_ready);
    // The few CPU seconds of a question's backstop can come first where
    // the code runs several times slower.
    if (zelk_test::time_factor() > 1)
        GTEST_SKIP() << "the question's time backstop may stop it first in this build";
    const Asked a = ask_unbounded_strip(), b = ask_unbounded_strip();
    // Unsatisfiable, or no answer within the budget: never satisfiable.
    EXPECT_NE(a.answer, 1);
    EXPECT_EQ(a.answer, b.answer);
    EXPECT_EQ(a.made, b.made);
}

} // namespace
} // namespace trux
