// Terms to AIGs and back: the fixed shapes of the way back, and random
// Boolean formulas over bit-vector atoms that must agree with their round
// trip under random assignments (evaluated by substituting numerals with
// make-time simplification on, which folds a closed formula to a constant).
#include "smt/terms/termaig.h"

#include "smt/aig/aig.h"
#include "smt/terms/stdtermsimplifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace trux;

namespace {

struct AigFixture : ::testing::Test {
    TermManager m;
    const Term_ *var(const char *name, const Type *t) { return m.make_constant(m.make_symbol(name, t)); }
};

} // namespace

TEST_F(AigFixture, FixedShapes)
{
    TermAigSimplifier s(&m);
    const Term_ *p = var("p", m.bool_type), *q = var("q", m.bool_type);
    EXPECT_EQ(m.true_term, s(m.true_term));
    EXPECT_EQ(m.false_term, s(m.false_term));
    EXPECT_EQ(p, s(p));
    const Term_ *o = s(m.make_or(p, q));
    EXPECT_EQ(m.or_symbol, o->symbol);
    EXPECT_EQ(m.make_or(q, p) == o || m.make_or(p, q) == o, true);
    // iff is decomposed into and, or and not (its meaning is checked by
    // the random round trips below).
    const Term_ *e = s(m.make_iff(p, q));
    EXPECT_NE(m.iff_symbol, e->symbol);
    EXPECT_EQ(m.false_term, s(m.make_and(p, m.make_not(p))));
    EXPECT_EQ(m.false_term, s(m.make_and(p, m.false_term)));
    EXPECT_EQ(p, s(m.make_and(p, m.true_term)));
    // The same atom gets the same input in a later call.
    EXPECT_EQ(s.term2aig(p), s.term2aig(p));
    EXPECT_EQ(p, s.aig_term(1));
    // Any other Boolean term is an atom and comes back unchanged.
    const Term_ *x = var("x", m.get_bv_type(4));
    const Term_ *atom = m.make_bv_ult(x, m.make_bv_number(3, 4));
    EXPECT_EQ(atom, s(atom));
    EXPECT_NE(std::string::npos, s.aig2str(s.term2aig(atom)).find(" --> "));
}

TEST_F(AigFixture, RandomRoundTripsAgreeUnderRandomAssignments)
{
    StdTermSimplifier simp(&m);
    m.simplifier = &simp;
    std::mt19937_64 rng(3);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const Type *bv8 = m.get_bv_type(8);
    std::vector<const Term_ *> vars = {var("x", bv8), var("y", bv8), var("z", bv8)};
    std::vector<const Term_ *> atoms;
    for (const Term_ *a : vars) {
        for (const Term_ *b : vars) {
            atoms.push_back(m.make_bv_ult(a, b));
            atoms.push_back(m.make_bv_slt(a, m.make_bv_add(b, m.make_bv_number(5, 8))));
        }
        atoms.push_back(m.make_equal(a, m.make_bv_number(7, 8)));
    }
    std::function<const Term_ *(int)> formula = [&](int d) -> const Term_ * {
        if (d == 0 || pick(4) == 0) return atoms[pick(static_cast<unsigned>(atoms.size()))];
        switch (pick(4)) {
        case 0: return m.make_not(formula(d - 1));
        case 1: return m.make_and(formula(d - 1), formula(d - 1));
        case 2: return m.make_or(formula(d - 1), formula(d - 1));
        default: return m.make_iff(formula(d - 1), formula(d - 1));
        }
    };
    TermAigSimplifier s(&m);
    int checks = 0;
    for (int n = 0; n < 200; ++n) {
        const Term_ *f = formula(5);
        m.simplification_enabled = pick(2) == 0;
        const Term_ *back = s(f);
        m.simplification_enabled = true;
        for (int k = 0; k < 8; ++k) {
            std::vector<const Term_ *> values;
            for (size_t v = 0; v < vars.size(); ++v) values.push_back(m.make_bv_number(static_cast<int>(pick(256)), 8));
            const Term_ *a = m.substitute(f, vars, values);
            const Term_ *b = m.substitute(back, vars, values);
            ASSERT_TRUE(a == m.true_term || a == m.false_term) << a->to_str();
            ASSERT_EQ(a, b) << f->to_str() << "\n" << back->to_str();
            ++checks;
        }
        m.simplification_enabled = false;
    }
    EXPECT_EQ(1600, checks);
    m.simplifier = nullptr;
}
