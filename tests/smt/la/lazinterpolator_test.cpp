// Interpolants of the integer solver's own proof nodes: valid lemma clauses
// (equality splits, branch-and-bound lemmas), equality-elimination
// conflicts projected into congruences, and internal branch-and-bound trees
// combined like resolution on their split constraints.
#include "smt/itp/tclassifier.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "tests/smt/la/laitpcontext.h"

#include <gtest/gtest.h>

#include <string>

namespace trux {
namespace la {
namespace {

struct Fixture : LaItpContext {
    itp::TheoryAtomClassifier tc{&ac};
    // x is A-local, y B-local, z common.
    const Term_ *x = var("x"), *y = var("y"), *z = var("z");
    Fixture()
    {
        // Plain constructors: the shapes below are the rule's own.
        mgr.simplification_enabled = false;
        tc.add_A_atom(mgr.make_leq(mgr.make_plus(x, z), mgr.make_number(100)));
        tc.add_B_atom(mgr.make_leq(mgr.make_plus(y, z), mgr.make_number(100)));
    }
    const Term_ *var(const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.int_type)); }
    // An atom over the variable of its side, recorded with that side.
    const Term_ *atom(char side, int k, bool eq = false)
    {
        const Term_ *v = side == 'A' ? x : side == 'B' ? y : z;
        const Term_ *a = eq ? mgr.make_equal(v, mgr.make_number(k)) : mgr.make_leq(v, mgr.make_number(k));
        if (side == 'A') tc.add_A_atom(a);
        if (side == 'B') tc.add_B_atom(a);
        return a;
    }
    const Term_ *itp(proof::Proof *p)
    {
        const Term_ *I = interpolator.get_interpolant(&tc, p);
        proof::release(p);
        return I;
    }
    std::string error_of(proof::Proof *p)
    {
        try {
            itp(p);
        } catch (const Interpolator::error &e) {
            return e.what();
        }
        return "";
    }
    Interpolator interpolator{&mgr, &im};
};

// The clause (eq, not leq1, not leq2) under every colouring: no A literal
// gives true, no B literal false, one A literal its negation, one B
// literal itself.
TEST(LazInterpolator, EqualitySplitLemmaByColours)
{
    const char *cases[][2] = {{"AAA", "false"}, {"BBB", "true"}, {"AAB", "not leq2"}, {"ABA", "not leq1"},
                              {"ABB", "not eq"},  {"BAA", "eq"},   {"BAB", "leq1"},      {"BBA", "leq2"}};
    for (const auto &c : cases) {
        Fixture f;
        const Term_ *eq = f.atom(c[0][0], 0, true), *l1 = f.atom(c[0][1], 1), *l2 = f.atom(c[0][2], 2);
        const Term_ *I = f.itp(new LaEqSplitLemma(eq, l1, l2));
        std::string want = c[1];
        const Term_ *expect = want == "false"  ? f.mgr.false_term
                              : want == "true" ? f.mgr.true_term
                              : want == "eq"   ? eq
                              : want == "leq1" ? l1
                              : want == "leq2" ? l2
                              : f.mgr.make_not(want == "not eq" ? eq : want == "not leq1" ? l1 : l2);
        EXPECT_EQ(I, expect) << c[0];
    }
}

TEST(LazInterpolator, BranchAndBoundLemma)
{
    {
        // Two literals, one per side: the negation of the A literal, which
        // for a negated literal is its atom.
        Fixture f;
        const Term_ *a = f.atom('A', 3), *b = f.atom('B', 4);
        EXPECT_EQ(f.itp(new laz::LaZBBLemma(TheoryLit(a, true), TheoryLit(b, false), TheoryLit())), a);
    }
    {
        Fixture f;
        const Term_ *c1 = f.mgr.make_leq(f.z, f.mgr.make_number(3)), *c2 = f.mgr.make_leq(f.mgr.make_number(4), f.z);
        EXPECT_EQ(f.itp(new laz::LaZBBLemma(TheoryLit(c1, false), TheoryLit(c2, false), TheoryLit())),
                  f.mgr.false_term);
    }
    {
        // Three literals, two A and one B: the B literal.
        Fixture f;
        const Term_ *a1 = f.atom('A', 1), *b = f.atom('B', 2), *a2 = f.atom('A', 3);
        EXPECT_EQ(f.itp(new laz::LaZBBLemma(TheoryLit(a1, false), TheoryLit(b, true), TheoryLit(a2, false))),
                  f.mgr.make_not(b));
    }
    {
        Fixture f;
        const Term_ *m = f.mgr.make_leq(f.mgr.make_plus(f.x, f.y), f.mgr.make_number(0));
        EXPECT_EQ(f.error_of(new laz::LaZBBLemma(TheoryLit(f.atom('A', 1), false), TheoryLit(m, false), TheoryLit())),
                  "AB-mixed term in LaZBBLemma");
        const Term_ *s = f.atom('A', 2);
        EXPECT_EQ(f.error_of(new LaEqSplitLemma(m, s, s)), "AB-mixed term in LaEqSplitLemma");
    }
}

// Equality-elimination conflicts. The A combination vanishes over the
// integers only where the common part meets the A-local part's multiples:
// z + 3x + 7 = 0 leaves z congruent to -7 modulo 3, written with the
// remainder that keeps the sign of -7.
TEST(LazInterpolator, EqualityEliminationProof)
{
    auto constraint = [](Fixture &f, const Term_ *atom) { return f.lm.map_term(atom, false, nullptr, true); };
    {
        Fixture f;
        const Term_ *b1 = f.atom('B', 0, true), *b2 = f.atom('B', 1, true);
        EXPECT_EQ(f.itp(new laz::LaZEqSubProof({constraint(f, b1), constraint(f, b2)}, {QNumber(1L), QNumber(-1L)})),
                  f.mgr.true_term);
    }
    {
        Fixture f;
        const Term_ *a1 = f.atom('A', 0, true), *a2 = f.atom('A', 1, true);
        EXPECT_EQ(f.itp(new laz::LaZEqSubProof({constraint(f, a1), constraint(f, a2)}, {QNumber(1L), QNumber(-1L)})),
                  f.mgr.false_term);
    }
    {
        Fixture f;
        const Term_ *lhs = f.mgr.make_plus(f.z, f.mgr.make_times(f.mgr.make_number(3), f.x));
        const Term_ *a = f.mgr.make_equal(lhs, f.mgr.make_number(-7));
        f.tc.add_A_atom(a);
        const Term_ *b = f.mgr.make_equal(f.z, f.mgr.make_times(f.mgr.make_number(3), f.y));
        f.tc.add_B_atom(b);
        const Term_ *I = f.itp(new laz::LaZEqSubProof({constraint(f, a), constraint(f, b)}, {QNumber(1L), QNumber(-1L)}));
        QNumber g;
        ASSERT_TRUE(f.mgr.is_int_modular_congruence(I->symbol, &g)) << I;
        EXPECT_TRUE(g.equals(QNumber(3L)));
        QNumber m;
        ASSERT_TRUE(f.mgr.is_number(I->children[1]->symbol, &m));
        EXPECT_TRUE(m.equals(QNumber(-1L)) || m.equals(QNumber(1L))) << m;
    }
    {
        // 2x + 2z = 1 with multiplier 1/2: the coefficients of x + z - 1/2
        // are integers, its constant is not. The sum is scaled back to
        // 2x + 2z - 1, whose congruence 2z == 1 (mod 2) is over integers;
        // unscaled it would give z == 0 (mod 1), true for every z and so
        // no interpolant (B, z = y, is satisfiable).
        Fixture f;
        const Term_ *two = f.mgr.make_number(2);
        const Term_ *a = f.mgr.make_equal(f.mgr.make_plus(f.mgr.make_times(two, f.x), f.mgr.make_times(two, f.z)),
                                          f.mgr.make_number(1));
        f.tc.add_A_atom(a);
        const Term_ *b = f.mgr.make_equal(f.z, f.y);
        f.tc.add_B_atom(b);
        const Term_ *I = f.itp(new laz::LaZEqSubProof({constraint(f, a), constraint(f, b)},
                                                       {QNumber(1L) / QNumber(2L), QNumber(1L)}));
        QNumber g, m;
        ASSERT_TRUE(f.mgr.is_int_modular_congruence(I->symbol, &g)) << I;
        EXPECT_TRUE(g.equals(QNumber(2L))) << I->to_str();
        ASSERT_TRUE(f.mgr.is_number(I->children[1]->symbol, &m));
        EXPECT_TRUE(m.is_integer()) << m;
    }
    {
        Fixture f;
        EXPECT_EQ(f.error_of(new laz::LaZEqSubProof({12345}, {QNumber(1L)})), "unknown constraint in LaZEqSubProof");
    }
}

// A tightening step classifies every equality it names, one with
// multiplier 0 too: an AB-mixed equality x = y is refused in either mode.
TEST(LazInterpolator, TighteningStepClassifiesEveryEquality)
{
    for (bool use_floor : {false, true}) {
        Fixture f;
        Interpolator itp{&f.mgr, &f.im, use_floor};
        const Term_ *bound = f.mgr.make_leq(f.mgr.make_plus(f.x, f.z), f.mgr.make_number(100));
        const Term_ *mixed = f.mgr.make_equal(f.x, f.y);
        auto *t = new laz::LaZTighteningProof();
        t->constraints = {f.lm.map_term(mixed, false, nullptr, true), f.lm.map_term(bound, false, nullptr, true)};
        t->coeffs = {QNumber(0L)};
        t->divisor = QNumber(1L);
        std::string what;
        try {
            itp.get_interpolant(&f.tc, t);
        } catch (const Interpolator::error &e) {
            what = e.what();
        }
        proof::release(t);
        EXPECT_EQ(what, "AB-mixed term in LaHyp") << "floor " << use_floor;
    }
}

// Internal branch and bound: x <= 0 or x >= 1 split on an A-local variable
// joins the branch interpolants by a disjunction, on a B-local one by a
// conjunction; a split on both sides, or on an equality (stored with no
// atom), is refused.
TEST(LazInterpolator, InternalBranchAndBoundTree)
{
    struct Case {
        char s1, s2;
        bool eq;
        const char *want; // "or", "and" or an error text
    };
    const Case cases[] = {{'A', 'A', false, "or"},
                          {'B', 'B', false, "and"},
                          {'A', 'B', false, "incompatible BB constraints in LaZInternalBBProof"},
                          {'A', 'A', true, "impossible to classify BB constraint in LaZInternalBBProof"}};
    for (const Case &c : cases) {
        Fixture f;
        const Term_ *v1 = c.s1 == 'A' ? f.x : f.y, *v2 = c.s2 == 'A' ? f.x : f.y;
        const Term_ *br1 = c.eq ? f.mgr.make_equal(v1, f.mgr.make_number(0)) : f.mgr.make_leq(v1, f.mgr.make_number(0));
        const Term_ *br2 = f.mgr.make_leq(f.mgr.make_number(1), v2);
        LinearTerm t1 = f.lm.make_linear(br1, false), t2 = f.lm.make_linear(br2, false);
        // The leaves: a lemma of each side, shared by both branches of a
        // second split below the first.
        proof::Proof *leaf_a = new laz::LaZBBLemma(TheoryLit(f.atom('A', 5), false), TheoryLit(f.atom('B', 6), false),
                                                   TheoryLit());
        proof::Proof *leaf_b = new laz::LaZBBLemma(TheoryLit(f.atom('B', 7), false), TheoryLit(f.atom('B', 8), false),
                                                   TheoryLit());
        // Each node takes over the references it is given.
        auto *inner = new laz::LaZInternalBBProof(leaf_a, proof::share(leaf_a), 901, 902, t1, t2);
        auto *root = new laz::LaZInternalBBProof(inner, leaf_b, 903, 904, t1, t2);
        std::string want = c.want;
        if (want != "or" && want != "and") {
            EXPECT_EQ(f.error_of(root), want);
            continue;
        }
        const Term_ *I = f.itp(root);
        SymbolTag::tag join = want == "or" ? SymbolTag::OR : SymbolTag::AND;
        ASSERT_EQ(f.mgr.get_tag(I->symbol), join) << I;
        const Term_ *ia = f.mgr.make_not(f.atom('A', 5));
        EXPECT_EQ(I->children[0], want == "or" ? f.mgr.make_or(ia, ia) : f.mgr.make_and(ia, ia));
        EXPECT_EQ(I->children[1], f.mgr.true_term);
    }
}

} // namespace
} // namespace la
} // namespace trux
