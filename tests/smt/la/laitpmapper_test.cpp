// The interpolation mapper's fake constraints and variables, and the
// interpolator's operations on linear expressions of terms.
#include "smt/la/laitpmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"

#include <gtest/gtest.h>

namespace trux {
namespace la {
namespace {

// Terms built by one manager pass through the mapper, which gives them integer ids, and the
// interpolator, which turns them into equations over those ids. Tests compare equations by their
// printed text. Members are initialised in declaration order, and later ones hold pointers or
// references to earlier ones, so that order must stay.
struct ItpMapperFixture : ::testing::Test {
    TermManager mgr;
    LinearTermMapper lm{&mgr};
    hsh::HashMap<int, TheoryEq *> teqs;
    LaItpMapper im{&mgr, &lm, teqs};
    Interpolator itp{&mgr, &im};
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.real_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *z = mgr.make_constant(mgr.make_symbol("z", mgr.real_type));
    int vx = 0, vy = 0;
    ItpMapperFixture()
    {
        // Keeps products and sums as the tests build them, so that x + (-1)*x or 3*(x + 2) is left
        // for the interpolator to work out.
        mgr.simplification_enabled = false;
        // Only x and y are registered with the term mapper. z is left out on purpose, so that it
        // can get an id only as a fake variable.
        vx = lm.variable(x, false);
        vy = lm.variable(y, false);
    }
    const Term_ *n(long a) { return mgr.make_number(QNumber(a, 1)); }
    std::string lin(const Term_ *t)
    {
        Equation e;
        itp.do_make_linear_expr(t, e);
        return e.to_str(true);
    }
    // Builds the wanted equation from (variable, coefficient) pairs and prints it the same way as
    // lin, so the tests don't depend on the text format. A zero constant is not added.
    std::string expect(std::initializer_list<std::pair<int, long>> vs, long k)
    {
        Equation e;
        for (auto &v : vs) e.add_var(QNumber(v.second, 1), v.first);
        if (k) e.add_const(QNumber(k, 1));
        return e.to_str(true);
    }
};

TEST_F(ItpMapperFixture, FakeConstraintsAndVariables)
{
    EXPECT_EQ(im.to_lit(-1), TheoryLit());
    EXPECT_EQ(im.to_term(-1), nullptr);
    TheoryLit l(mgr.make_equal(x, z), false);
    // Each call makes a new id, even for an equal literal, counting down from -2; -1 stands for no
    // constraint.
    int k1 = im.new_fake_constraint(l), k2 = im.new_fake_constraint(l);
    EXPECT_EQ(k1, -2);
    EXPECT_EQ(k2, -3);
    EXPECT_EQ(im.to_lit(k2), l);
    EXPECT_EQ(im.to_constraint(l), k1); // the first one made for it
    // A fake constraint carries a literal but no linear form, so asking for one throws.
    EXPECT_THROW(im.linear_term(k1), Interpolator::error);
    // 0 means no variable: asking with the flag set looks for a fake variable but doesn't make
    // one.
    EXPECT_EQ(im.to_variable(z, true), 0);
    int fz = im.get_fake_variable(z);
    // Fake variables count down from -2 separately from fake constraints, so the same number can
    // name one of each.
    EXPECT_EQ(fz, -2);
    EXPECT_EQ(im.get_fake_variable(z), fz);
    EXPECT_EQ(im.get_fake_variable(mgr.make_plus(x, z)), -3);
    // Without the flag the fake variable stays hidden, even though it now exists.
    EXPECT_EQ(im.to_variable(z, false), 0);
    EXPECT_EQ(im.to_variable(z, true), fz);
    EXPECT_EQ(im.to_term(fz), z);
    EXPECT_EQ(im.to_variable(x, false), vx);
}

TEST_F(ItpMapperFixture, LinearFormsOfTerms)
{
    EXPECT_EQ(lin(mgr.make_times(n(3), x)), expect({{vx, 3}}, 0));
    EXPECT_EQ(lin(mgr.make_times(x, n(3))), expect({{vx, 3}}, 0));
    EXPECT_EQ(lin(mgr.make_times(mgr.make_plus(x, n(2)), n(3))), expect({{vx, 3}}, 6));
    // A product of two variables has no linear form and adds nothing to the equation.
    EXPECT_EQ(lin(mgr.make_times(x, y)), expect({}, 0));
    EXPECT_EQ(lin(n(5)), expect({}, 5));
    EXPECT_EQ(lin(mgr.make_plus(x, mgr.make_times(n(-1), x))), expect({}, 0));
    // A term the solver never saw stands as a fake variable.
    std::string zy = lin(mgr.make_plus(z, y));
    // The conversion above must run first, since it makes the fake variable that to_variable looks
    // up here.
    EXPECT_EQ(zy, expect({{im.to_variable(z, true), 1}, {vy, 1}}, 0));
}

TEST_F(ItpMapperFixture, SumsAndComparisons)
{
    Equation e;
    itp.do_make_linear_expr(mgr.make_plus(mgr.make_times(n(2), x), mgr.make_plus(y, n(4))), e);
    LinearTerm l;
    l.cmp = LinearTerm::LE;
    Interpolator::add_to_linear(l, e, false);
    EXPECT_EQ(l.eq.size(), 2u);
    // The constant moves across the comparison: 2x + y + 4 <= 0 is kept as 2x + y <= -4.
    EXPECT_TRUE(l.constant.equals(QNumber(-4L)));
    // Subtracting the same equation cancels both variables, and their entries are removed, not
    // left with coefficient zero.
    Interpolator::add_to_linear(l, e, true);
    EXPECT_TRUE(l.eq.empty());
    EXPECT_TRUE(l.constant.is_zero());

    LinearTerm a = lm.make_linear(mgr.make_leq(x, y), false), b = a;
    EXPECT_TRUE(Interpolator::linear_equal(a, b));
    b.cmp = LinearTerm::LT;
    EXPECT_FALSE(Interpolator::linear_equal(a, b));

    // (y - x) <= 0 is the comparison of y against x; equal terms give the
    // empty sum, equal only to 0 op 0.
    Equation e1, e2, e3, e4;
    EXPECT_TRUE(itp.make_linear_exprs(y, x, lm.make_linear(mgr.make_leq(x, y), false), e1, e2));
    LinearTerm zero;
    zero.cmp = LinearTerm::EQ;
    EXPECT_TRUE(itp.make_linear_exprs(x, x, zero, e3, e4));
    // The form now reads 0 = 1, which x - x cannot match.
    zero.constant = QNumber(1L);
    Equation e5, e6;
    EXPECT_FALSE(itp.make_linear_exprs(x, x, zero, e5, e6));

    Equation s, t;
    s.add_var(QNumber(1L), vx);
    t.add_var(QNumber(1L), vx);
    t.add_var(QNumber(2L), vy);
    t.add_const(QNumber(3L));
    // x + 2(x + 2y + 3) = 3x + 4y + 6; the constant is scaled too.
    Interpolator::add_equation(s, QNumber(2L), t);
    EXPECT_EQ(s.to_str(true), expect({{vx, 3}, {vy, 4}}, 6));
    Interpolator::sub_equation(s, t);
    EXPECT_EQ(s.to_str(true), expect({{vx, 2}, {vy, 2}}, 3));
}

// A coefficient list folds into the sum of its scaled summands, last two
// first, leaving one entry; its text names each coefficient and summand.
TEST_F(ItpMapperFixture, CoefficientLists)
{
    Equation a, b, c;
    a.add_var(QNumber(1L), vx);
    a.add_const(QNumber(1L));
    b.add_var(QNumber(1L), vy);
    c.add_var(QNumber(-1L), vx);
    c.add_var(QNumber(1L), vy);
    QNumber two(2L), half(1L, 2L);
    // A null coefficient counts as 1.
    std::vector<std::pair<const QNumber *, Equation *>> list{{&two, &a}, {nullptr, &b}, {&half, &c}};
    EXPECT_EQ(Interpolator::coefflist_to_str(list), "{ 2, " + a.to_str(true) + " }{ <NULL>, " + b.to_str(true) +
                                                       " }{ 1/2, " + c.to_str(true) + " }");
    Equation *r = itp.build_equation(list);
    // 2(x + 1) + y + (y - x)/2
    Equation want;
    // For x, 2 - 1/2 = 3/2; for y, 1 + 1/2 = 3/2; the constant is 2 * 1 = 2.
    want.add_var(QNumber(3L, 2L), vx);
    want.add_var(QNumber(3L, 2L), vy);
    want.add_const(QNumber(2L));
    EXPECT_EQ(r->to_str(true), want.to_str(true));
    ASSERT_EQ(list.size(), 1u);
    // The single entry is scaled by its own coefficient; the summand stays.
    std::vector<std::pair<const QNumber *, Equation *>> one{{&two, &b}};
    Equation *s = itp.build_equation(one);
    // The list only points to b, so scaling must produce another equation.
    EXPECT_NE(s, &b);
    EXPECT_EQ(s->to_str(true), expect({{vy, 2}}, 0));
    EXPECT_EQ(b.to_str(true), expect({{vy, 1}}, 0));
}

} // namespace
} // namespace la
} // namespace trux
