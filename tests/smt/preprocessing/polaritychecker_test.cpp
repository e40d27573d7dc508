// Polarity checker: recorded signs of Boolean subformulas and backtracking.
#include "smt/terms/polaritychecker.h"

#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

namespace trux {
namespace {

// Keeps a term manager and a polarity checker bound to it; mgr is declared first because pc takes
// its address. The tests add formulas, then ask for the sign recorded for single subterms, with
// backtrack points in between.
struct PolarityFixture : ::testing::Test {
    TermManager mgr;
    PolarityChecker pc{&mgr};
    const Term_ *b(const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.bool_type)); }
};

// A sign passes unchanged through and and flips below not, while both sides of an iff get both
// signs. Signs add up over occurrences: in (or a (not a)) a is met once positively and once
// negatively, which gives BOTH.
TEST_F(PolarityFixture, SignsThroughConnectives)
{
    const Term_ *p = b("p"), *q = b("q"), *r = b("r"), *s = b("s"), *a = b("a");
    EXPECT_EQ(pc(p), POLARITY_NONE);
    const Term_ *nq = mgr.make_not(q);
    const Term_ *f = mgr.make_and(p, nq);
    pc.add_formula(f);
    EXPECT_EQ(pc(p), POLARITY_POSITIVE);
    EXPECT_EQ(pc(q), POLARITY_NEGATIVE);
    EXPECT_EQ(pc(nq), POLARITY_POSITIVE);
    EXPECT_EQ(pc(f), POLARITY_POSITIVE);

    pc.add_formula(mgr.make_iff(r, s));
    EXPECT_EQ(pc(r), POLARITY_BOTH);
    EXPECT_EQ(pc(s), POLARITY_BOTH);

    pc.add_formula(mgr.make_or(a, mgr.make_not(a)));
    EXPECT_EQ(pc(a), POLARITY_BOTH);
}

TEST_F(PolarityFixture, DoubleNegationAndSharedBothSubformula)
{
    const Term_ *p = b("p"), *x = b("x"), *y = b("y");
    pc.add_formula(mgr.make_not(mgr.make_not(p)));
    EXPECT_EQ(pc(p), POLARITY_POSITIVE);
    // (and x y) under an iff is recorded with both signs, so are x and y.
    const Term_ *xy = mgr.make_and(x, y);
    pc.add_formula(mgr.make_iff(xy, p));
    EXPECT_EQ(pc(x), POLARITY_BOTH);
    pc.push_backtrack_point();
    pc.add_formula(xy); // nothing new: no frame, pop restores nothing
    pc.pop_backtrack_point();
    EXPECT_EQ(pc(xy), POLARITY_BOTH);
    EXPECT_EQ(pc(y), POLARITY_BOTH);
}

TEST_F(PolarityFixture, BacktrackingRestoresEarlierState)
{
    const Term_ *p = b("p"), *r = b("r");
    pc.add_formula(p);
    pc.add_formula(p);
    pc.push_backtrack_point();
    // p was positive before the mark and now becomes BOTH, while r is new. The pop has to put back
    // the old sign of the first and remove the second altogether.
    pc.add_formula(mgr.make_not(p));
    pc.add_formula(r);
    EXPECT_EQ(pc(p), POLARITY_BOTH);
    pc.pop_backtrack_point();
    EXPECT_EQ(pc(p), POLARITY_POSITIVE);
    EXPECT_EQ(pc(r), POLARITY_NONE);

    pc.push_backtrack_point();
    // p moves from positive to BOTH, so the flag true adds the negative sign.
    pc.add_literal(p, true);
    EXPECT_EQ(pc(p), POLARITY_BOTH);
    pc.pop_backtrack_point();
    EXPECT_EQ(pc(p), POLARITY_POSITIVE);
}

TEST_F(PolarityFixture, NonBooleanQueryThrowsAndDisabledRecordsNothing)
{
    const Term_ *i = mgr.make_constant(mgr.make_symbol("i", mgr.int_type));
    // Caught by hand so that the text of the exception can be compared.
    try {
        pc(i);
        FAIL() << "no exception";
    } catch (const PolarityChecker::error &e) {
        EXPECT_STREQ(e.what(), "polarity information is meaningful only for terms of type Bool");
    }
    // While recording is off, queries stay allowed and find no sign.
    pc.set_enabled(false);
    pc.add_formula(b("p"));
    EXPECT_EQ(pc(b("p")), POLARITY_NONE);
}

} // namespace
} // namespace trux
