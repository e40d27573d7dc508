// The exp and sin lemma generators against a fixed abstract model: the
// test of a line strictly below exp and the period clauses of the shifted
// sine argument.
#include "smt/na/rationalapproximator.h"
#include "smt/na/transaxioms.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <map>

namespace trux {
namespace {

// Leaves (and the applications standing for exp or sin values) take the
// values of the table; numerals, sums and products with a numeral are
// evaluated.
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
        if (tag == SymbolTag::TIMES && get_model(t->children[0], a) && get_model(t->children[1], b)) {
            v = a * b;
            return true;
        }
        return false;
    }
    lbool cmp_model(const Term_ *a, const Term_ *b, na::Op op, bool) override
    {
        QNumber va, vb;
        if (!get_model(a, va) || !get_model(b, vb))
            return l_Undef;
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

struct Fixture {
    TermManager m;
    AbstractModel model{m};
    na::RationalApproximator ra;
    na::ExpAxioms exp{&m, &model, &ra};
    na::SinAxioms sin{&m, &model, &ra, nullptr, m.make_pi()->symbol};
    const Term_ *var(const char *n) { return m.make_constant(m.make_symbol(n, m.real_type)); }
};

QNumber q(long a, long b = 1) { return QNumber(a, b); }

TEST(TransAxioms, LineStrictlyBelowExp)
{
    Fixture f;
    const struct {
        QNumber m, q;
        bool below;
    } cases[] = {
        {q(0), q(-5), false},
        {q(-1), q(-5), false},
        {q(1), q(1), false},   // the tangent at 0 touches exp
        {q(1, 2), q(1), false}, // crosses exp left of 0
        {q(1), q(1, 2), true},
        {q(7), q(-7), true}, // t = 2
        // t = 2 and exp(2) < m = 7.3892 below the upper bound of exp(2)
        // at this precision: the line crosses exp near x = ln m.
        {q(73892, 10000), q(-73892, 10000), false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(f.exp.no_exp_intersection(k.m, k.q), k.below) << k.m << " " << k.q;
}

// One clause per period: (lo <= x) and (x < hi) imply y = x + off.
TEST(TransAxioms, PeriodClause)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *s1 = f.m.make_sin(x), *s2 = f.m.make_sin(y);
    f.model.values[f.m.make_pi()] = q(3);
    f.model.values[x] = q(3); // x = lo of period 1: [pi, 3pi)
    f.model.values[y] = q(3);
    na::ClauseList out;
    EXPECT_EQ(f.sin.make_shift_lemma(s1, s2, q(1), out, nullptr), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 3u);
    EXPECT_EQ(f.sin.shift, 1u);
    f.model.values[y] = q(-3); // y = x - 2pi
    out.clear();
    EXPECT_EQ(f.sin.make_shift_lemma(s1, s2, q(1), out, nullptr), 0u);
}

} // namespace
} // namespace trux
