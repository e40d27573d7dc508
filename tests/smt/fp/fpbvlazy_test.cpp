// The lazy bit-blasting FP engine driven directly: levels, checks and the
// inner solver's conflict.
#include "smt/fp/fpbvlazysolver.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <vector>

namespace trux {
namespace {

// Undoing the newest level forgets the literals assumed in it and nothing
// older. A refuted check leaves the inner solver's conflict, which is over
// the encodings: the FP literals themselves are not in it.
TEST(FpBvLazy, CancelLastLevelAndInnerConflict)
{
    TermManager m;
    Configuration cfg;
    fp::FpBvLazySolver s(&cfg.theory.fp, &m);
    const Type *ty = m.get_fp_type(3, 5);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *y = m.make_constant(m.make_symbol("y", ty));
    const Term_ *xy = m.make_fp_lt(x, y), *yx = m.make_fp_lt(y, x);
    ASSERT_TRUE(s.tell_atom(xy).own);
    ASSERT_TRUE(s.tell_atom(yx).own);
    s.new_decision_level();
    ASSERT_TRUE(s.assume(TheoryLit(xy, false)));
    s.new_decision_level();
    ASSERT_TRUE(s.assume(TheoryLit(yx, false)));
    EXPECT_FALSE(s.check(false));
    hsh::HashSet<TheoryLit, la::TheoryLitHash> fp_lits;
    fp_lits.insert(TheoryLit(xy, false));
    fp_lits.insert(TheoryLit(yx, false));
    EXPECT_FALSE(s.conflict_intersects(fp_lits));
    std::vector<TheoryLit> conflict;
    s.get_conflict(conflict);
    EXPECT_EQ(conflict.size(), 2u);

    s.cancel_until_last();
    EXPECT_TRUE(s.has_constraint(xy));
    EXPECT_FALSE(s.has_constraint(yx));
    EXPECT_TRUE(s.check(false));
    s.cancel_until_last();
    EXPECT_FALSE(s.has_constraint(xy));
}

} // namespace
} // namespace trux
