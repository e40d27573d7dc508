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

TEST(BvLiaExactEncoding, AuxiliaryConstraintsDefineTheOperators)
{
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 not installed";
    const std::vector<std::pair<std::string, Op>> ops{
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
    };
    TermManager m;
    testing::Z3Batch z3;
    std::vector<std::string> expect, labels;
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
            for (const Term_ *v : {x, y, z}) g = m.make_and(g, m.make_equal(values.find(v)->second, m.make_int_from_ubv(v)));
            std::set<const Term_ *> fresh;
            fresh_of(m, g, fresh);
            std::string what = name + " width " + std::to_string(w);
            z3.add_valid(m, m.make_or(m.make_not(g), f), {}, what + ": sound");
            expect.push_back("unsat");
            labels.push_back(what + ": sound");
            z3.add_valid(m, m.make_or(m.make_not(f), g), {fresh.begin(), fresh.end()}, what + ": complete");
            expect.push_back("unsat");
            labels.push_back(what + ": complete");
        }
    }
    std::vector<std::string> got = z3.run_answers();
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expect[i]) << labels[i];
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
