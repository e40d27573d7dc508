// The multiplication lemmas against a fixed abstract model: which clauses
// the model makes the factory emit (sign, square tangent and secant,
// strict monotonicity, shared-factor monotonicity), and that every emitted
// clause holds in real arithmetic, checked by exact evaluation on a grid of
// points around the interesting values.
#include "smt/na/multaxioms.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <map>

namespace trux {
namespace {

// The abstract model: leaves and non-linear products take values from the
// table (a product is an opaque variable, as in the linear abstraction);
// numerals, sums and products with a numeral are evaluated.
class AbstractModel : public na::ModelEvaluator {
public:
    explicit AbstractModel(TermManager &m) : m(m) {}
    void reset() override {}
    bool get_model(const Term_ *t, QNumber &v) override
    {
        auto it = values.find(t);
        if (it != values.end()) {
            v = it->second;
            return true;
        }
        if (m.is_number(t->symbol, &v))
            return true;
        SymbolTag::tag tag = m.get_tag(t->symbol);
        QNumber a, b;
        if (tag == SymbolTag::PLUS && get_model(t->children[0], a) && get_model(t->children[1], b)) {
            v = a + b;
            return true;
        }
        if (tag == SymbolTag::TIMES && (m.is_number(t->children[0]->symbol) || m.is_number(t->children[1]->symbol)) &&
            get_model(t->children[0], a) && get_model(t->children[1], b)) {
            v = a * b;
            return true;
        }
        return false;
    }
    lbool cmp_model(const Term_ *a, const Term_ *b, na::Op op, bool absolute) override
    {
        QNumber va, vb;
        if (!get_model(a, va) || !get_model(b, vb))
            return l_Undef;
        if (absolute) {
            va = abs(va);
            vb = abs(vb);
        }
        switch (op) {
        case na::Op::LT: return va < vb ? l_True : l_False;
        case na::Op::LE: return va <= vb ? l_True : l_False;
        case na::Op::EQ: return va == vb ? l_True : l_False;
        case na::Op::NE: return va != vb ? l_True : l_False;
        case na::Op::GE: return vb <= va ? l_True : l_False;
        case na::Op::GT: return vb < va ? l_True : l_False;
        default: return l_Undef;
        }
    }
    TermManager &m;
    std::map<const Term_ *, QNumber> values;
};

// The true value of a term when the leaves take the values of `point` and
// every product is the product of its factors.
QNumber eval_exact(TermManager &m, const Term_ *t, const std::map<const Term_ *, QNumber> &point)
{
    QNumber v;
    if (m.is_number(t->symbol, &v))
        return v;
    SymbolTag::tag tag = m.get_tag(t->symbol);
    if (tag == SymbolTag::PLUS)
        return eval_exact(m, t->children[0], point) + eval_exact(m, t->children[1], point);
    if (tag == SymbolTag::TIMES)
        return eval_exact(m, t->children[0], point) * eval_exact(m, t->children[1], point);
    auto it = point.find(t);
    EXPECT_TRUE(it != point.end()) << "no value for " << t->to_str();
    return it == point.end() ? QNumber(0L) : it->second;
}

bool clause_holds(TermManager &m, const na::Clause &c, const std::map<const Term_ *, QNumber> &point)
{
    for (const TheoryLit &l : c) {
        const Term_ *a = l.atom();
        QNumber lhs = eval_exact(m, a->children[0], point), rhs = eval_exact(m, a->children[1], point);
        SymbolTag::tag tag = m.get_tag(a->symbol);
        EXPECT_TRUE(tag == SymbolTag::LEQ || tag == SymbolTag::EQ) << a->to_str();
        bool truth = tag == SymbolTag::EQ ? lhs == rhs : lhs <= rhs;
        if (truth != l.negated())
            return true;
    }
    return false;
}

std::string clause_str(const na::Clause &c)
{
    std::string s;
    for (const TheoryLit &l : c)
        s += (l.negated() ? " (not " : " ") + l.atom()->to_str() + (l.negated() ? ")" : "");
    return s;
}

// Every clause holds at every point of the grid (each variable ranging over
// `grid`, extended by the given extra values).
void expect_valid(TermManager &m, const na::ClauseList &cs, const std::vector<const Term_ *> &vars,
                  std::vector<QNumber> grid)
{
    std::map<const Term_ *, QNumber> point;
    std::vector<size_t> idx(vars.size(), 0);
    for (;;) {
        for (size_t i = 0; i < vars.size(); ++i)
            point[vars[i]] = grid[idx[i]];
        for (const na::Clause &c : cs)
            ASSERT_TRUE(clause_holds(m, c, point)) << "clause" << clause_str(c) << " fails";
        size_t i = 0;
        while (i < vars.size() && ++idx[i] == grid.size())
            idx[i++] = 0;
        if (i == vars.size())
            return;
    }
}

std::vector<QNumber> grid_with(std::initializer_list<QNumber> extra)
{
    std::vector<QNumber> g;
    for (long k = -6; k <= 10; ++k)
        g.push_back(QNumber(k, 2L));
    g.insert(g.end(), extra);
    return g;
}

struct Fixture {
    TermManager m;
    AbstractModel model{m};
    na::MultAxioms ax{&m, &model};
    const Term_ *var(const char *n) { return m.make_constant(m.make_symbol(n, m.real_type)); }
};

TEST(MultAxioms, SquareTangentsAndSecants)
{
    Fixture f;
    const Term_ *x = f.var("x");
    const Term_ *xx = f.m.make_times(x, x);
    ASSERT_EQ(xx->children[0], xx->children[1]);
    struct Case {
        QNumber a, b;
        size_t all; // clauses when every one is emitted
    };
    // a = b: x = a -> t = a*x and the tangent below the parabola on both
    // sides; otherwise both point equalities, the secant above the parabola
    // between a and b and below it on both sides.
    const Case cases[] = {{QNumber(3L), QNumber(3L), 3}, {QNumber(1L), QNumber(4L), 5},
                          {QNumber(2L), QNumber(-1L), 5}, {QNumber(-1L, 3L), QNumber(-1L, 3L), 3}};
    for (const Case &k : cases) {
        na::ClauseList out;
        EXPECT_EQ(f.ax.make_tangent_lemma(xx, k.a, k.b, false, out, nullptr), k.all) << k.a << " " << k.b;
        expect_valid(f.m, out, {x}, grid_with({k.a, k.b}));
    }
    // The model point itself: x = 3/2 with the abstract square 2 < 9/4.
    // The strict premises x < 3/2 and x > 3/2 are tested non-strictly, so
    // both outer clauses cut the model, with the point equality.
    f.model.values = {{x, QNumber(3L, 2L)}, {xx, QNumber(2L)}};
    na::ClauseList out;
    EXPECT_EQ(f.ax.make_tangent_lemma(xx, QNumber(3L, 2L), QNumber(3L, 2L), true, out, nullptr), 3u);
    // Above the parabola (t = 3): at the points 3/2 and 1 the secant clause
    // between them and the equality x = 3/2 -> t = 3/2*x cut the model; at
    // 1 and 2 only the secant clause (its value at 3/2 is 5/2).
    f.model.values[xx] = QNumber(3L);
    out.clear();
    EXPECT_EQ(f.ax.make_tangent_lemma(xx, QNumber(3L, 2L), QNumber(1L), true, out, nullptr), 2u);
    EXPECT_EQ(f.ax.make_tangent_lemma(xx, QNumber(1L), QNumber(2L), true, out, nullptr), 1u);
    expect_valid(f.m, out, {x}, grid_with({QNumber(3L, 2L)}));
}

TEST(MultAxioms, TangentPlaneAtTheModelPoint)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *xy = f.m.make_times(x, y);
    na::ClauseList out;
    EXPECT_EQ(f.ax.make_tangent_lemma(xy, QNumber(2L), QNumber(-3L), false, out, nullptr), 6u);
    // At the model point (2, -3) with t above 2*(-3): both point equalities
    // and the two quadrants where t lies below the plane.
    f.model.values = {{x, QNumber(2L)}, {y, QNumber(-3L)}, {xy, QNumber(1L)}};
    EXPECT_EQ(f.ax.make_tangent_lemma(xy, QNumber(2L), QNumber(-3L), true, out, nullptr), 4u);
    expect_valid(f.m, out, {x, y}, grid_with({QNumber(-3L)}));
    EXPECT_EQ(f.ax.tangent, 10u);
}

TEST(MultAxioms, SignLemmas)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *xy = f.m.make_times(x, y);
    const Term_ *nxny = f.ax.make_mul(f.ax.make_neg(x), f.ax.make_neg(y));
    const Term_ *nxy = f.ax.make_mul(f.ax.make_neg(x), y);
    ASSERT_NE(nxny, xy);
    na::ClauseList out;
    na::ProofList proofs;
    // Without values for the other products there is nothing to relate.
    f.model.values = {{x, QNumber(2L)}, {y, QNumber(3L)}, {xy, QNumber(6L)}};
    EXPECT_EQ(f.ax.make_sign_lemma(xy, out, &proofs), 0u);
    // (-x)*(-y) disagrees with x*y, (-x)*y agrees with -(x*y): one unit.
    f.model.values[nxny] = QNumber(5L);
    f.model.values[nxy] = QNumber(-6L);
    EXPECT_EQ(f.ax.make_sign_lemma(xy, out, &proofs), 1u);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 1u);
    EXPECT_FALSE(out[0][0].negated());
    ASSERT_EQ(proofs.size(), 1u);
    EXPECT_STREQ(static_cast<na::NaProof *>(proofs[0])->get_external_name(), "na-mul-sign");
    proof::release(proofs[0]);
    expect_valid(f.m, out, {x, y}, grid_with({}));
    // Initial axioms stop at the sign family; with `all` the zero family
    // follows (x*y = 6 agrees with its factors, but (-x)*y = -5 does not).
    f.model.values[nxny] = QNumber(5L);
    out.clear();
    EXPECT_EQ(f.ax.make_initial_axioms(false, xy, out, nullptr), 1u);
    EXPECT_EQ(f.ax.sign, 2u);
    EXPECT_EQ(f.ax.zero, 0u);
}

// A zero factor makes the product equal to it: with y = 0 and t = 5 only
// y = 0 -> t = y is false in the model; with x = 0 too, x = 0 -> t = x.
TEST(MultAxioms, NeutralLemmasOfAZeroFactor)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *xy = f.m.make_times(x, y);
    const Term_ *z = f.m.make_number(0);
    f.model.values = {{x, QNumber(2L)}, {y, QNumber(0L)}, {xy, QNumber(5L)}};
    na::ClauseList out;
    ASSERT_EQ(f.ax.make_neutral_lemma(xy, out, nullptr), 1u);
    ASSERT_EQ(out[0].size(), 2u);
    EXPECT_EQ(out[0][0].atom(), f.m.make_equal(y, z));
    EXPECT_TRUE(out[0][0].negated());
    f.model.values = {{x, QNumber(0L)}, {y, QNumber(3L)}, {xy, QNumber(5L)}};
    out.clear();
    ASSERT_EQ(f.ax.make_neutral_lemma(xy, out, nullptr), 1u);
    EXPECT_EQ(out[0][0].atom(), f.m.make_equal(x, z));
    expect_valid(f.m, out, {x, y}, grid_with({}));
}

// A clause is made when the model leaves it unit: with x = 0, y = 3 and no
// value for x*y, x = 0 -> t = 0 and the two sign clauses that bound t by 0
// from either side (t > 0 -> y < 0 or x > 0, t < 0 -> y < 0 or x < 0).
TEST(MultAxioms, UnitClausesOverAProductWithoutValue)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *xy = f.m.make_times(x, y);
    f.model.values = {{x, QNumber(0L)}, {y, QNumber(3L)}};
    na::ClauseList out;
    EXPECT_EQ(f.ax.make_zero_lemma(xy, out, nullptr), 3u);
    expect_valid(f.m, out, {x, y}, grid_with({}));
}

TEST(MultAxioms, StrictMonotonicity)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y"), *u = f.var("u"), *w = f.var("w");
    const Term_ *t1 = f.m.make_times(x, y), *t2 = f.m.make_times(u, w);
    struct Case {
        long x, y, u, w, t1, t2;
        size_t n;
    };
    // Factors of t1 below those of t2 while t1 is not below t2: the
    // non-strict clause, and the strict ones where a pair is strictly
    // ordered (with the other factors positive). Negative factors compare
    // by absolute value.
    const Case cases[] = {
        {1, 2, 3, 4, 20, 5, 3},  // both pairs strict
        {1, 2, 1, 4, 9, 4, 2},   // small factors equal: no strict-small clause
        {1, 2, 1, 2, 3, 2, 1},   // equal factors: only the non-strict clause
        {-1, 2, 3, -4, -20, -5, 3}, // |t1| = -t1 = 20, |t2| = -t2 = 5
        {1, 2, 3, 4, 8, 12, 0},  // t1 below t2 already
        // Zero small factors: the sign premises are not tested, so the
        // clause with the strict big-factor comparison is emitted beside
        // the non-strict one (its premises 0 < x, 0 < u are false here).
        {0, 2, 0, 4, 3, 2, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.t1);
        f.model.values = {{x, QNumber(k.x)}, {y, QNumber(k.y)}, {u, QNumber(k.u)}, {w, QNumber(k.w)},
                          {t1, QNumber(k.t1)}, {t2, QNumber(k.t2)}};
        na::ClauseList out;
        EXPECT_EQ(f.ax.make_monotonicity_lemma(t1, t2, out, nullptr), k.n);
        expect_valid(f.m, out, {x, y, u, w}, {QNumber(-2L), QNumber(-1L), QNumber(0L), QNumber(1L, 2L), QNumber(1L),
                                              QNumber(2L), QNumber(3L), QNumber(4L)});
    }
}

TEST(MultAxioms, SharedFactorMonotonicityByBound)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y"), *w = f.var("w");
    const Term_ *t1 = f.m.make_times(x, y), *t2 = f.m.make_times(x, w);
    // x is the big factor of t1 and the small one of t2: x > 0 and y < w
    // give x*y < x*w, which t1 = 10 > t2 = 1 violates.
    f.model.values = {{x, QNumber(2L)}, {y, QNumber(1L)}, {w, QNumber(3L)}, {t1, QNumber(10L)}, {t2, QNumber(1L)}};
    na::ClauseList out;
    EXPECT_EQ(f.ax.make_monotonicity_lemma(t1, t2, out, nullptr), 1u);
    EXPECT_EQ(f.ax.monotonicity, 1u);
    EXPECT_EQ(f.ax.bound, 0u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 3u);
    // A negative shared factor reverses the order.
    f.model.values[x] = QNumber(-2L);
    f.model.values[t1] = QNumber(-10L);
    f.model.values[t2] = QNumber(-1L);
    EXPECT_EQ(f.ax.make_monotonicity_lemma(t1, t2, out, nullptr), 1u);
    expect_valid(f.m, out, {x, y, w}, grid_with({}));
}

// Lemmas whose factors have no model value: the missing factor counts as
// not negative and its comparisons as undefined, so the lemmas that the
// defined literals leave unit are still emitted.
TEST(MultAxioms, FactorsWithoutModelValue)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y"), *u = f.var("u"), *w = f.var("w");
    const Term_ *xy = f.m.make_times(x, y);
    // x unknown, y = 2, x*y = 5: (0 <= x, 0 <= y, x <= 1) imply x*y <= y.
    f.model.values = {{y, QNumber(2L)}, {xy, QNumber(5L)}};
    na::ClauseList out;
    EXPECT_GT(f.ax.make_proportionality_lemma(xy, x, y, out, nullptr), 0u);
    expect_valid(f.m, out, {x, y}, grid_with({}));
    // Monotonicity with u unknown: |x| <= |u| and |y| <= |w| give
    // |x*y| <= |u*w|, which x*y = 5 > u*w = 1 violates.
    const Term_ *uw = f.m.make_times(u, w);
    f.model.values = {{x, QNumber(1L)}, {y, QNumber(2L)}, {w, QNumber(3L)}, {xy, QNumber(5L)}, {uw, QNumber(1L)}};
    out.clear();
    EXPECT_GT(f.ax.make_monotonicity_lemma(xy, uw, out, nullptr), 0u);
    expect_valid(f.m, out, {x, y, u, w}, {QNumber(-2L), QNumber(-1L), QNumber(0L), QNumber(1L, 2L), QNumber(1L),
                                          QNumber(2L), QNumber(3L)});
}

// The bound lemma's second direction (S and L imply lit) needs only the
// model conditions on the two comparisons, whatever the model says of the
// literal itself.
TEST(MultAxioms, BoundLemmaBothDirections)
{
    Fixture f;
    const Term_ *m = f.var("m"), *a = f.var("a"), *b = f.var("b");
    const Term_ *p = f.m.make_constant(f.m.make_symbol("p", f.m.bool_type));
    const Term_ *ma = f.m.make_times(m, a), *mb = f.m.make_times(m, b);
    // a < b false (a = 3, b = 1), m*a < m*b true (m*a = 1, m*b = 4) with m > 0.
    f.model.values = {{m, QNumber(2L)}, {a, QNumber(3L)}, {b, QNumber(1L)}, {ma, QNumber(1L)}, {mb, QNumber(4L)}};
    na::ClauseList out;
    EXPECT_EQ(f.ax.make_bound_lemma(m, a, b, TheoryLit(p, false), na::Op::LT, ma, mb, out, nullptr), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 3u);
    EXPECT_EQ(f.ax.bound, 1u);
}

// No bound lemma multiplies by a numeral, by a multiplier the model puts at
// 0 (or leaves without value), or for a disequality; a fresh object reports
// the seven families at 0.
TEST(MultAxioms, BoundLemmaRefusals)
{
    Fixture f;
    EXPECT_EQ(f.ax.get_stats(), (na::Stats{{"num_zero_lemmas", "0"},
                                          {"num_sign_lemmas", "0"},
                                          {"num_neutral_lemmas", "0"},
                                          {"num_proportionality_lemmas", "0"},
                                          {"num_bound_lemmas", "0"},
                                          {"num_tangent_lemmas", "0"},
                                          {"num_monotonicity_lemmas", "0"}}));
    const Term_ *m = f.var("m"), *a = f.var("a"), *b = f.var("b");
    const Term_ *p = f.m.make_constant(f.m.make_symbol("p", f.m.bool_type));
    const Term_ *ma = f.m.make_times(m, a), *mb = f.m.make_times(m, b);
    const Term_ *two = f.m.make_number(2);
    f.model.values = {{a, QNumber(3L)}, {b, QNumber(1L)}, {ma, QNumber(1L)}, {mb, QNumber(4L)}};
    struct Row {
        const Term_ *mult;
        long value; // -1: no value
        na::Op op;
    } rows[] = {{two, 2, na::Op::LT}, {m, 0, na::Op::LT}, {m, -1, na::Op::LT}, {m, 2, na::Op::NE}};
    for (const Row &r : rows) {
        f.model.values.erase(m);
        if (r.value >= 0)
            f.model.values[m] = QNumber(r.value);
        na::ClauseList out;
        EXPECT_EQ(f.ax.make_bound_lemma(r.mult, a, b, TheoryLit(p, false), r.op, ma, mb, out, nullptr), 0u);
        EXPECT_TRUE(out.empty());
    }
    // The same call with m = 2 and LT does emit (the rows above fail only on
    // their one difference).
    f.model.values[m] = QNumber(2L);
    na::ClauseList out;
    EXPECT_EQ(f.ax.make_bound_lemma(m, a, b, TheoryLit(p, false), na::Op::LT, ma, mb, out, nullptr), 1u);
}

} // namespace
} // namespace trux
