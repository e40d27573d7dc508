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


// A conflict proof is made exactly when the configuration asks for proofs:
// then it is the engine's own proof of the conflict's FP literals (no
// interface equality, so no combination chain).
TEST(FpBvLazy, ConflictProofFollowsProofGeneration)
{
    for (bool proofs : {false, true}) {
        TermManager m;
        Configuration cfg;
        cfg.interpolation = true;
        cfg.proof_generation = proofs;
        fp::FpBvLazySolver s(&cfg.theory.fp, &m);
        const Type *ty = m.get_fp_type(3, 5);
        const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *y = m.make_constant(m.make_symbol("y", ty));
        const Term_ *xy = m.make_fp_lt(x, y), *yx = m.make_fp_lt(y, x);
        ASSERT_TRUE(s.tell_atom(xy).own);
        ASSERT_TRUE(s.tell_atom(yx).own);
        s.new_decision_level();
        s.assume(TheoryLit(xy, false));
        s.assume(TheoryLit(yx, false));
        ASSERT_FALSE(s.check(false));
        std::vector<TheoryLit> conflict;
        s.get_conflict(conflict);
        proof::Proof *p = s.get_conflict_proof();
        auto *fpp = dynamic_cast<fp::FpBvProof *>(p);
        EXPECT_EQ(p != nullptr, proofs);
        if (proofs) {
            ASSERT_NE(fpp, nullptr);
            EXPECT_EQ(fpp->lits.size(), 2u);
        }
        proof::release(p);
    }
}

} // namespace
} // namespace trux
