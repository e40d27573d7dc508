// The lazy bit-blasting FP engine driven directly: levels, checks and the
// inner solver's conflict.
#include "smt/fp/fpbvlazysolver.h"
#include "smt/la/termmapper.h"
#include "smt/theory/iesimplifier.h"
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

// What the engine does without the inner solver: approximate checks
// answer true at once and are not counted, an atom told and retracted
// before any full check is never encoded, interface equalities wait for
// the first FP interface term (and stop again once the atom told before it
// is retracted), equalities that fold to a constant are not recorded, and
// model values need an encoding except for numerals.
TEST(FpBvLazy, LazinessInterfaceTermsAndModels)
{
    TermManager m;
    Configuration cfg;
    fp::FpBvLazySolver s(&cfg.theory.fp, &m);
    const Type *ty = m.get_fp_type(3, 5);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *y = m.make_constant(m.make_symbol("y", ty));
    const Term_ *xy = m.make_fp_lt(x, y), *yx = m.make_fp_lt(y, x);
    ASSERT_TRUE(s.tell_atom(xy).own);
    s.retract_atom(xy);
    EXPECT_FALSE(s.has_atom(xy));
    ASSERT_EQ(s.get_stats().front(), std::make_pair(std::string("fpbv calls"), std::string("0")));

    ASSERT_TRUE(s.tell_atom(xy).own);
    ASSERT_TRUE(s.tell_atom(yx).own);
    s.new_decision_level();
    s.assume(TheoryLit(xy, false));
    s.assume(TheoryLit(yx, false));
    EXPECT_TRUE(s.check(true));
    EXPECT_EQ(s.get_num_checks(), 0u);
    EXPECT_FALSE(s.has_atom(xy));
    s.cancel_until(0);

    // Before any FP interface term an equality is ignored.
    TheoryEq eq(x, y);
    EXPECT_TRUE(s.assume(&eq));
    EXPECT_FALSE(s.has_constraint(make_interface_equality(&m, x, y)));
    s.notify_interface_term(x);
    EXPECT_TRUE(s.has_alien_terms());
    s.new_decision_level();
    EXPECT_TRUE(s.assume(&eq));
    EXPECT_TRUE(s.has_constraint(make_interface_equality(&m, x, y)));
    TheoryEq same(x, x);
    EXPECT_TRUE(s.assume(&same));
    EXPECT_TRUE(s.check(false));
    EXPECT_EQ(s.get_num_checks(), 1u);
    s.build_model();
    const Term_ *one = m.make_fp_bits_number(QNumber(0x60), 3, 5);
    EXPECT_EQ(s.get_model_value(one), one);
    const Term_ *z = m.make_constant(m.make_symbol("z", ty));
    EXPECT_EQ(s.get_model_value(z), nullptr);
    EXPECT_EQ(s.equal_in_model(x, z), l_Undef);
    EXPECT_NE(s.get_model_value(x), nullptr);
    s.cancel_until(0);
    // yx was the atom told last when x was announced.
    s.retract_atom(yx);
    EXPECT_FALSE(s.has_alien_terms());
}

// The engine shares no bits with the bit-vector theory: a bit-vector term
// inside an FP atom is refused instead of becoming a free variable of the
// inner problem (which made b < 3, x = to_fp(b), x > 3 satisfiable).
TEST(FpBvLazy, BitVectorTermsInsideFpAtomsAreRefused)
{
    TermManager m;
    Configuration cfg;
    fp::FpBvLazySolver s(&cfg.theory.fp, &m);
    const Term_ *b = m.make_constant(m.make_symbol("b", m.get_bv_type(8)));
    const Term_ *x = m.make_constant(m.make_symbol("x", m.get_fp_type(3, 5)));
    const Term_ *atom = m.make_fp_equal(x, m.make_fp_from_ubv(3, 5, m.make_fprounding_even(), b));
    ASSERT_TRUE(s.tell_atom(atom).own);
    s.new_decision_level();
    s.assume(TheoryLit(atom, false));
    try {
        s.check(false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_NE(e.get_msg().find("inside a floating-point term is not supported by the lazy floating-point engine"),
                  std::string::npos)
            << e.get_msg();
    }
}

} // namespace
} // namespace trux
