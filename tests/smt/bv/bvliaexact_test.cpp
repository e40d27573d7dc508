// The exact integer encoding of bit-vector operators whose arguments are
// not numerals: with its auxiliary constraints, the encoding of
// z = op(x, y) is checked with z3 against the bit-vector meaning for all
// values of widths 1 to 3, both ways: every solution of the constraints is a
// bit-vector solution, and every bit-vector solution extends to one (the
// fresh variables quantified). Shifts exercise the if-then-else clauses of
// the barrel shifter; division and remainder by 0 take the bit-vector
// results (all ones, the dividend).
#include "smt/bv/bvliaencoder.h"
#include "smt/terms/termmanager.h"
#include "tests/oracles.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace trux {
namespace {

using Op = std::function<const Term_ *(TermManager &, const Term_ *, const Term_ *)>;

// Integer and Boolean constants of a term (the encoder's fresh variables).
void fresh_of(TermManager &m, const Term_ *t, std::set<const Term_ *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second) continue;
        if (m.is_constant(u->symbol) && !m.is_bv_type(u->symbol->get_output_type())) out.insert(u);
        for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
    }
}

// Sound and complete for z = op(x, y) over widths 1 to 3, with z3: every
// solution of the encoding and its constraints is a bit-vector solution,
// and every bit-vector solution extends to one.
void expect_exact(const std::vector<std::pair<std::string, Op>> &ops)
{
    TermManager m;
    testing::Z3Batch z3;
    std::vector<std::string> labels;
    for (unsigned long w : {1ul, 2ul, 3ul}) {
        const Type *ty = m.get_bv_type(w);
        auto var = [&](const char *n) {
            return m.make_constant(m.make_symbol(std::string(n) + std::to_string(w), ty));
        };
        const Term_ *x = var("x"), *y = var("y"), *z = var("z");
        for (auto &[name, op] : ops) {
            const Term_ *f = m.make_equal(z, op(m, x, y));
            hsh::HashMap<const Term_ *, const Term_ *> values;
            std::vector<const Term_ *> constraints;
            const Term_ *g = bv::lazy::get_lia_encoding(&m, f, values, constraints);
            for (const Term_ *c : constraints) g = m.make_and(g, c);
            // The integers of x, y and z stand for their unsigned values.
            for (const Term_ *v : {x, y, z}) {
                auto it = values.find(v);
                if (it != values.end()) g = m.make_and(g, m.make_equal(it->second, m.make_int_from_ubv(v)));
            }
            std::set<const Term_ *> fresh;
            fresh_of(m, g, fresh);
            std::string what = name + " width " + std::to_string(w);
            z3.add_valid(m, m.make_or(m.make_not(g), f), {}, what + ": sound");
            labels.push_back(what + ": sound");
            z3.add_valid(m, m.make_or(m.make_not(f), g), {fresh.begin(), fresh.end()}, what + ": complete");
            labels.push_back(what + ": complete");
        }
    }
    std::vector<std::string> got = z3.run_answers();
    ASSERT_EQ(got.size(), labels.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], "unsat") << labels[i];
}

TEST(BvLiaExactEncoding, AuxiliaryConstraintsDefineTheOperators)
{
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 not installed";
    expect_exact({
        {"bvmul", [](TermManager &m, auto a, auto b) { return m.make_bv_mul(a, b); }},
        {"bvudiv", [](TermManager &m, auto a, auto b) { return m.make_bv_udiv(a, b); }},
        {"bvurem", [](TermManager &m, auto a, auto b) { return m.make_bv_urem(a, b); }},
        {"bvsdiv", [](TermManager &m, auto a, auto b) { return m.make_bv_sdiv(a, b); }},
        {"bvsrem", [](TermManager &m, auto a, auto b) { return m.make_bv_srem(a, b); }},
        {"bvand", [](TermManager &m, auto a, auto b) { return m.make_bv_and(a, b); }},
        {"bvor", [](TermManager &m, auto a, auto b) { return m.make_bv_or(a, b); }},
        {"bvxor", [](TermManager &m, auto a, auto b) { return m.make_bv_xor(a, b); }},
        {"bvshl", [](TermManager &m, auto a, auto b) { return m.make_bv_lshl(a, b); }},
        {"bvlshr", [](TermManager &m, auto a, auto b) { return m.make_bv_lshr(a, b); }},
        {"bvashr", [](TermManager &m, auto a, auto b) { return m.make_bv_ashr(a, b); }},
    });
}

// Sums with wrap-around either way (0 - 1 is all ones), and the operators
// whose second argument is a numeral: signed quotients and remainders that
// are 0 under a negative sign (bvsdiv #b111 #b010 is 0), left shifts that
// drop bits (bvshl #b100 #b001 is 0). Division by the numeral 0 leaves a
// free value and is not listed.
TEST(BvLiaExactEncoding, SumsAndNumeralArgumentsKeepTheMeaning)
{
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 not installed";
    std::vector<std::pair<std::string, Op>> ops{
        {"bvadd", [](TermManager &m, auto a, auto b) { return m.make_bv_add(a, b); }},
        {"bvsub", [](TermManager &m, auto a, auto b) { return m.make_bv_sub(a, b); }},
        {"bvsub3", [](TermManager &m, auto a, auto b) { return m.make_bv_sub(m.make_bv_sub(a, b), b); }},
        {"bvneg", [](TermManager &m, auto a, auto) { return m.make_bv_neg(a); }},
    };
    for (unsigned long n = 1; n < 8; ++n) {
        // Shift amounts n mod 2^w; divisors from 1 to 2^w - 1.
        auto ks = [n](TermManager &m, const Term_ *a) {
            unsigned long w = 0;
            m.is_bv_type(a->symbol->get_output_type(), &w);
            return m.make_bv_number(static_cast<int>(n % (1ul << w)), w);
        };
        auto k = [n](TermManager &m, const Term_ *a) {
            unsigned long w = 0;
            m.is_bv_type(a->symbol->get_output_type(), &w);
            return m.make_bv_number(static_cast<int>((n - 1) % ((1ul << w) - 1) + 1), w);
        };
        std::string sn = " by " + std::to_string(n);
        ops.push_back({"bvsdiv" + sn, [k](TermManager &m, auto a, auto) { return m.make_bv_sdiv(a, k(m, a)); }});
        ops.push_back({"bvsrem" + sn, [k](TermManager &m, auto a, auto) { return m.make_bv_srem(a, k(m, a)); }});
        ops.push_back({"bvudiv" + sn, [k](TermManager &m, auto a, auto) { return m.make_bv_udiv(a, k(m, a)); }});
        ops.push_back({"bvurem" + sn, [k](TermManager &m, auto a, auto) { return m.make_bv_urem(a, k(m, a)); }});
        ops.push_back({"bvshl" + sn, [ks](TermManager &m, auto a, auto) { return m.make_bv_lshl(a, ks(m, a)); }});
        ops.push_back({"bvlshr" + sn, [ks](TermManager &m, auto a, auto) { return m.make_bv_lshr(a, ks(m, a)); }});
        ops.push_back({"bvashr" + sn, [ks](TermManager &m, auto a, auto) { return m.make_bv_ashr(a, ks(m, a)); }});
    }
    expect_exact(ops);
}

// Leaves that are not bit-vectors: true and false below the root keep
// their values (a free Boolean for false would make (and (= z x) false)
// satisfiable), and an integer leaf is a free integer, not a value of no
// bits (which would pin both sides of (not (= i j)) to 0).
TEST(BvLiaExactEncoding, BooleanConstantsAndIntegerLeaves)
{
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 not installed";
    TermManager m;
    const Type *ty = m.get_bv_type(4);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *z = m.make_constant(m.make_symbol("z", ty));
    const Term_ *i = m.make_constant(m.make_symbol("i", m.int_type)), *j = m.make_constant(m.make_symbol("j", m.int_type));
    m.simplification_enabled = false;
    const Term_ *with_false = m.make_and(m.make_equal(z, x), m.false_term);
    const Term_ *with_true = m.make_and(m.make_not(m.make_equal(z, x)), m.make_not(m.true_term));
    m.simplification_enabled = true;
    const Term_ *ints = m.make_not(m.make_equal(i, j));
    testing::Z3Batch z3;
    for (const Term_ *f : {with_false, with_true, ints}) {
        hsh::HashMap<const Term_ *, const Term_ *> values;
        std::vector<const Term_ *> constraints;
        const Term_ *g = bv::lazy::get_lia_encoding(&m, f, values, constraints);
        for (const Term_ *c : constraints) g = m.make_and(g, c);
        z3.add_check(m, g, f->to_str());
    }
    EXPECT_EQ(z3.run_answers(), (std::vector<std::string>{"unsat", "unsat", "sat"}));
}

// The bounded mode hands the bit-level definitions out as the second part
// of the result, once; the unbounded mode has none and keeps the product
// free.
TEST(BvLiaExactEncoding, AuxiliaryConstraintsComeApart)
{
    TermManager m, d;
    const Type *ty = m.get_bv_type(4);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *y = m.make_constant(m.make_symbol("y", ty));
    const Term_ *f = m.make_bv_ult(m.make_bv_mul(x, y), m.make_bv_urem(x, y));
    bv::lazy::BvLiaEncoder exact(&m, &d, false), loose(&m, &d, true);
    auto e = exact(f);
    EXPECT_NE(e.second, d.true_term);
    EXPECT_EQ(exact(f).second, d.true_term);
    auto l = loose(f);
    EXPECT_EQ(l.second, d.true_term);
    // Both modes name the product and the remainder by one variable each,
    // with the definitions apart; only the bounded mode adds the ranges of
    // the operands.
    std::set<const Term_ *> fe, fl;
    fresh_of(d, e.first, fe);
    fresh_of(d, l.first, fl);
    EXPECT_EQ(fe.size(), 4u);
    EXPECT_EQ(fl.size(), 2u);

    // Given encodings of constants are used; every encoding comes back.
    hsh::HashMap<const Term_ *, const Term_ *> values;
    values[x] = m.make_number(7);
    std::vector<const Term_ *> constraints;
    const Term_ *g = bv::lazy::get_lia_encoding(&m, m.make_equal(x, y), values, constraints);
    EXPECT_EQ(values.find(x)->second, m.make_number(7));
    EXPECT_TRUE(g == m.make_equal(m.make_number(7), values.find(y)->second) || g == m.make_equal(values.find(y)->second, m.make_number(7)))
        << g->to_str();
    EXPECT_EQ(constraints.size(), 1u); // the range of y
}

} // namespace
} // namespace trux
