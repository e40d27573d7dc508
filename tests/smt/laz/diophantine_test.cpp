// Diophantine equation systems: the gcd test, elimination with fresh
// variables, proofs of infeasibility and model read-back. Random systems are
// checked both ways: an infeasible answer must come with a combination of
// the input equations that the gcd test refutes, a feasible one with
// definitions that give an integer solution for any values of the free
// variables.
#include "smt/laz/diophantine.h"

#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace trux {
namespace laz {
namespace {

Equation eq(std::vector<std::pair<int, long>> pairs, long k)
{
    Equation e;
    for (auto &p : pairs) e.add_var(QNumber(p.second), p.first);
    if (k) e.set_const(QNumber(k));
    return e;
}

struct DioFixture : ::testing::Test {
    TermManager mgr;
    la::LinearTermMapper mapper{&mgr};
    TermMapperFreshVarProvider provider{&mapper};
    DioFixture() { mapper.next_var_ = 100; }
};

TEST_F(DioFixture, GcdTestAndDecomposition)
{
    EXPECT_TRUE(DiophantineSystem::infeasible(eq({{1, 2}, {2, 4}}, 1)));
    EXPECT_FALSE(DiophantineSystem::infeasible(eq({{1, 2}, {2, 4}}, 6)));
    EXPECT_TRUE(DiophantineSystem::infeasible(eq({{-3, 1}}, 5)));
    EXPECT_FALSE(DiophantineSystem::infeasible(eq({{-3, 1}}, 0)));
    // A fractional constant: 2x + 2/3 = 0 has no integer solution although
    // the constant's numerator is a multiple of the coefficients' gcd.
    Equation frac = eq({{1, 2}}, 0);
    frac.set_const(QNumber(2L, 3L));
    EXPECT_TRUE(DiophantineSystem::infeasible(frac));
    DiophantineSystem d(&provider, true);
    EXPECT_FALSE(d.add_equation(7, eq({{1, 2}, {2, 4}}, 1)));
    std::vector<int> ids;
    std::vector<QNumber> k;
    d.get_unsat_proof(&ids, &k);
    EXPECT_EQ(ids, std::vector<int>{7});
    EXPECT_EQ(k, std::vector<QNumber>{QNumber(1L)});
    // 3x + 5y - 7 = 0 needs one fresh variable.
    DiophantineSystem e(&provider, true);
    EXPECT_TRUE(e.add_equation(1, eq({{1, 3}, {2, 5}}, -7)));
    EXPECT_TRUE(e.has_substitution(1));
    EXPECT_TRUE(e.is_artificial_var(100, false));
    // Popping gives the fresh variable back.
    EXPECT_EQ(e.pop_equation(), 1);
    EXPECT_FALSE(e.has_substitution(1));
    EXPECT_FALSE(e.is_artificial_var(100, false));
    EXPECT_EQ(provider.new_var(), 100);
}

// The mapper's numbering reset below a fresh variable still held by a
// system: the number goes to a new term, and giving it back late must not
// make it a fresh variable again.
TEST_F(DioFixture, NumbersHeldAcrossANumberingResetAreNotReused)
{
    DiophantineSystem e(&provider, true);
    ASSERT_TRUE(e.add_equation(1, eq({{1, 3}, {2, 5}}, -7)));
    ASSERT_TRUE(e.is_artificial_var(100, false));
    mapper.next_var_ = 100;
    provider.forget_from(100);
    mapper.next_var_ = 101; // 100 now stands for a new term
    EXPECT_EQ(e.pop_equation(), 1);
    EXPECT_EQ(provider.new_var(), 101);
    // Numbers handed out after the reset are given back as before.
    provider.free_var(101);
    EXPECT_EQ(provider.new_var(), 101);
}

// A one-off system: reset gives its fresh variables back, and its
// decomposition leaves the pairs whose quotient is zero in place.
TEST_F(DioFixture, ResetGivesFreshVariablesBack)
{
    DiophantineSystem d(&provider, false);
    EXPECT_TRUE(d.add_equation(1, eq({{1, 3}, {2, 5}}, -7)));
    EXPECT_TRUE(d.check());
    ASSERT_TRUE(d.definition(1));
    // x = -y + 2 + t100 (the label's quotient 1/-3 truncates to 0).
    EXPECT_EQ(d.definition(1)->to_str(), "0*x-1 + -1*x1 + -1*x2 + 1*x100 + 2 = 0");
    d.reset();
    EXPECT_EQ(d.size(), 0u);
    EXPECT_FALSE(d.has_substitution(1));
    // 2y + 3t100 - 1 = 0 took t101; both go back, the last made first.
    EXPECT_EQ(provider.freed_stack, (std::vector<int>{101, 100}));
    EXPECT_EQ(provider.new_var(), 100);
}

TEST_F(DioFixture, RandomSystemsAreDecidedWithCertificates)
{
    std::mt19937 rng(5150);
    int feasible = 0, infeasible = 0;
    for (int round = 0; round < 500; ++round) {
        bool incremental = rng() % 2;
        DiophantineSystem d(&provider, incremental);
        std::vector<Equation> input;
        int neq = 1 + static_cast<int>(rng() % 3);
        bool ok = true;
        for (int i = 0; i < neq && ok; ++i) {
            Equation e;
            for (int v = 1; v <= 3; ++v) {
                long a = static_cast<long>(rng() % 13) - 6;
                if (a) e.add_var(QNumber(a), v);
            }
            if (e.empty()) e.add_var(QNumber(2L), 1);
            long c = static_cast<long>(rng() % 21) - 10;
            if (c) e.set_const(QNumber(c));
            input.push_back(e);
            ok = d.add_equation(i + 1, e);
        }
        if (ok) ok = d.check();
        if (!ok) {
            ++infeasible;
            std::vector<int> ids;
            std::vector<QNumber> k;
            d.get_unsat_proof(&ids, &k);
            ASSERT_FALSE(ids.empty()) << "round " << round;
            Equation comb;
            for (size_t i = 0; i < ids.size(); ++i) comb.comb_with(input[ids[i] - 1], k[i]);
            ASSERT_TRUE(DiophantineSystem::infeasible(comb)) << "round " << round << ": " << comb.to_str();
        } else {
            ++feasible;
            d.build_model();
            // Free variables (never eliminated, and fresh ones) get random
            // integers; eliminated ones follow their definitions.
            std::map<int, QNumber> val;
            auto value = [&](int v) {
                if (val.count(v)) return val[v];
                Equation def;
                if (!d.get_model_value(v, &def)) return val[v] = QNumber(static_cast<long>(rng() % 9) - 4);
                QNumber s = def.get_const();
                for (auto &vc : def) {
                    if (!val.count(vc.var)) val[vc.var] = QNumber(static_cast<long>(rng() % 9) - 4);
                    s += vc.coeff * val[vc.var];
                }
                return val[v] = s;
            };
            for (const Equation &e : input) {
                QNumber s = e.get_const();
                for (auto &vc : e) {
                    QNumber x = value(vc.var);
                    ASSERT_TRUE(x.is_integer()) << "round " << round;
                    s += vc.coeff * x;
                }
                ASSERT_TRUE(s.is_zero()) << "round " << round << ": " << e.to_str();
            }
        }
        while (incremental && d.get_last_added_equation() != 0) d.pop_equation();
        if (!incremental) d.reset();
    }
    EXPECT_GT(feasible, 100);
    EXPECT_GT(infeasible, 100);
}

TEST_F(DioFixture, SubstitutionTightensOtherConstraints)
{
    // x = 2y + 1 applied to x - 4 <= 0 gives 2y - 3 <= 0 divided by 2.
    DiophantineSystem d(&provider, true);
    ASSERT_TRUE(d.add_equation(1, eq({{1, -1}, {2, 2}}, 1)));
    Equation out;
    std::vector<int> ids;
    QNumber g;
    ASSERT_TRUE(d.apply_substitution(eq({{1, 1}}, -4), &out, &ids, &g, nullptr));
    EXPECT_EQ(g, QNumber(2L));
    EXPECT_EQ(ids, std::vector<int>{1});
    EXPECT_EQ(out.to_str(), "1*x2 + -3/2 = 0");
    // The rewritten constant is added to one already in the output.
    Equation more = eq({}, 1);
    ASSERT_TRUE(d.apply_substitution(eq({{1, 1}}, -4), &more, &ids, &g, nullptr));
    EXPECT_EQ(more.to_str(), "1*x2 + -1 = 0");
}

// A pivot of coefficient -1 or 1 becomes a definition in place, without a
// fresh variable; a variable that was never eliminated has no model value.
TEST_F(DioFixture, UnitPivotsNeedNoFreshVariable)
{
    struct Case {
        const char *name;
        Equation e;
        const char *definition;
    } cases[] = {
        {"coefficient -1", eq({{1, -1}, {2, 2}}, 3), "1*x-1 + -1*x1 + 2*x2 + 3 = 0"},
        {"coefficient 1, negated", eq({{1, 1}, {2, 2}}, 3), "-1*x-1 + -1*x1 + -2*x2 + -3 = 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiophantineSystem d(&provider, true);
        ASSERT_TRUE(d.add_equation(1, c.e));
        ASSERT_TRUE(d.definition(1));
        EXPECT_EQ(d.definition(1)->to_str(), c.definition);
        EXPECT_EQ(mapper.next_var_, 100);
        d.build_model();
        Equation out = eq({{7, 1}}, 0);
        EXPECT_FALSE(d.get_model_value(2, &out));
        EXPECT_EQ(out.to_str(), "1*x7 = 0");
        EXPECT_TRUE(d.get_model_value(1, &out));
    }
    EXPECT_EQ(eq({}, 5).to_str(), "5 = 0");
    EXPECT_EQ(Equation().to_str(), "EMPTY");
}

// Combining equations drops the pairs that cancel but keeps a constant
// that sums to zero.
TEST(DioEquation, CombinationKeepsAZeroConstant)
{
    struct Case {
        const char *name;
        Equation a, o;
        long c1, c2;
        const char *text;
    } cases[] = {
        {"pairs and constant cancel", eq({{1, 1}}, 1), eq({{1, 1}}, 1), 1, -1, "0 = 0"},
        {"no constant on either side", eq({{1, 1}, {2, 1}}, 0), eq({{1, 1}}, 0), 1, -1, "1*x2 = 0"},
        {"scaled first", eq({{1, 1}}, 3), eq({{2, 1}}, -6), 2, 1, "2*x1 + 1*x2 + 0 = 0"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.a.comb_with(QNumber(c.c1), c.o, QNumber(c.c2));
        EXPECT_EQ(c.a.to_str(), c.text);
    }
}

} // namespace
} // namespace laz
} // namespace trux
