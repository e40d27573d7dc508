// Interpolation of partitioned problems whose refutations need interface
// equalities between an A-local and a B-local term: arithmetic bounds on
// each side squeeze a local term onto the same common value, and a shared
// function (or a local one compared with a common constant) makes the two
// local terms meet. Every interpolant is checked with z3 as a black box
// (A and not I, I and B both unsatisfiable) and must use common symbols
// only; no interpolation may fail.
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace trux {
namespace {

void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second) continue;
        if (!m.is_interpreted(u->symbol)) out.insert(u->symbol);
        for (uint64_t i = 0; i < u->symbol->arity; ++i) st.push_back(u->children[i]);
    }
}

struct MixedRun {
    testing::Z3Batch z3;
    int problems = 0, unsat = 0;
    std::map<std::string, int> failures;
    std::vector<std::unique_ptr<Environment>> envs;

    // kind 0: reals, 1: integers; alg: the propositional system.
    void run(int kind, int alg, unsigned seed)
    {
        Configuration cfg;
        cfg.interpolation = true;
        cfg.proof_generation = true;
        cfg.preprocessor.toplevel_propagation = false;
        cfg.model_generation = false;
        cfg.dpll.interpolation_mode = alg;
        cfg.dpll.proof_simplification = seed % 2 == 0;
        envs.emplace_back(new Environment(&cfg, false));
        Environment &env = *envs.back();
        TermManager &m = *env.get_term_manager();
        std::mt19937 rng(seed * 7919 + static_cast<unsigned>(kind * 3 + alg));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const Type *t = kind ? m.int_type : m.real_type;
        auto mk = [&](const std::string &n) { return m.make_constant(m.make_symbol(n, t)); };
        const Term_ *s0 = mk("s0"), *s1 = mk("s1"), *s2 = mk("s2");
        const Term_ *a0 = mk("a0"), *a1 = mk("a1"), *b0 = mk("b0"), *b1 = mk("b1");
        const Symbol *f = m.make_symbol("f", m.get_function_type({t}, t));
        const Symbol *ga = m.make_symbol("ga", m.get_function_type({t}, t));
        const Symbol *gb = m.make_symbol("gb", m.get_function_type({t}, t));
        auto num = [&](int k) { return m.make_number(k); };
        auto plus = [&](const Term_ *x, int k) { return k ? m.make_plus(x, num(k)) : x; };
        auto scaled = [&](int c, const Term_ *x) { return c == 1 ? x : m.make_times(num(c), x); };
        auto app = [&](const Symbol *s, const Term_ *x) { return m.make_term(s, {x}); };
        std::vector<const Term_ *> A, B;
        // The squeeze: s0 + k0 <= c*x <= s1 + k1 on each side, with a local
        // x. Over the integers c = 2 would need floors in the interpolant,
        // which make the oracle's checks far slower: c stays 1 there.
        int c = kind ? 1 : 1 + pick(2), k0 = pick(3) - 1, k1 = pick(3) - 1;
        auto squeeze = [&](std::vector<const Term_ *> &side, const Term_ *x, bool upper_first) {
            const Term_ *lo = m.make_leq(plus(s0, k0), scaled(c, x));
            const Term_ *hi = m.make_leq(scaled(c, x), plus(s1, k1));
            side.push_back(upper_first ? hi : lo);
            side.push_back(upper_first ? lo : hi);
        };
        squeeze(A, a0, pick(2));
        // B bounds the other way, so that A and B together pin both.
        B.push_back(m.make_leq(plus(s1, k1 + pick(2)), scaled(c, b0)));
        B.push_back(m.make_leq(scaled(c, b0), plus(s0, k0 + pick(2))));
        switch (pick(4)) {
        case 0: // a shared function over the two local terms
            A.push_back(m.make_equal(app(f, a0), s2));
            B.push_back(m.make_not(m.make_equal(app(f, b0), s2)));
            break;
        case 1: // with the value a difference of locals
            A.push_back(m.make_equal(app(f, a0), a1));
            A.push_back(m.make_leq(a1, plus(s2, pick(2))));
            B.push_back(m.make_leq(plus(s2, 1), app(f, b0)));
            break;
        case 2: // local functions compared through the squeezed value
            A.push_back(m.make_equal(app(ga, a0), a0));
            A.push_back(m.make_equal(app(f, app(ga, a0)), s2));
            B.push_back(m.make_not(m.make_equal(app(f, b0), s2)));
            break;
        default: // two squeezed locals on each side
            A.push_back(m.make_equal(a1, m.make_plus(a0, num(pick(2)))));
            A.push_back(m.make_equal(app(f, a1), s2));
            B.push_back(m.make_equal(b1, m.make_plus(b0, num(pick(2)))));
            B.push_back(m.make_not(m.make_equal(app(f, b1), s2)));
            B.push_back(m.make_equal(app(gb, b1), b0));
        }
        // Noise: extra clauses over each side's own symbols.
        for (int i = pick(3); i > 0; --i)
            A.push_back(m.make_or(m.make_leq(a1, plus(s0, pick(5) - 2)), m.make_leq(s2, plus(a0, pick(5) - 2))));
        for (int i = pick(3); i > 0; --i)
            B.push_back(m.make_or(m.make_leq(b1, plus(s1, pick(5) - 2)), m.make_equal(app(gb, b0), s2)));
        ++problems;
        int gA = env.new_interpolation_group(), gB = env.new_interpolation_group();
        env.set_interpolation_group(gB);
        for (const Term_ *x : B) env.assert_formula(x);
        env.set_interpolation_group(gA);
        for (const Term_ *x : A) env.assert_formula(x);
        if (env.check() != 0) return;
        ++unsat;
        std::string what = "kind " + std::to_string(kind) + " alg " + std::to_string(alg) + " seed " +
                           std::to_string(seed);
        const Term_ *I = nullptr;
        try {
            I = env.get_interpolant({gA});
        } catch (const Exception &e) {
            ++failures[e.what()];
            return;
        }
        const Term_ *Af = m.true_term, *Bf = m.true_term;
        for (const Term_ *x : A) Af = m.make_and(Af, x);
        for (const Term_ *x : B) Bf = m.make_and(Bf, x);
        z3.add_check(m, m.make_and(Af, m.make_not(I)), what + ": A and not I");
        z3.add_check(m, m.make_and(I, Bf), what + ": I and B");
        std::set<const Symbol *> sa, sb, si;
        symbols_of(m, Af, sa);
        symbols_of(m, Bf, sb);
        symbols_of(m, I, si);
        for (const Symbol *s : si)
            EXPECT_TRUE(sa.count(s) && sb.count(s)) << what << ": symbol " << s->name << " not shared";
    }
};

TEST(MixedInterfaceEqualities, RandomSqueezesGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    MixedRun r;
    for (int kind = 0; kind < 2; ++kind)
        for (int alg = 0; alg < 3; ++alg)
            for (unsigned seed = 1; seed <= 60; ++seed) r.run(kind, alg, seed);
    int failed = 0;
    for (auto &f : r.failures) {
        std::printf("  interpolation failure x%d: %s\n", f.second, f.first.c_str());
        failed += f.second;
    }
    std::printf("mixed interface equalities: %d problems, %d unsatisfiable, %d interpolation failures, %zu z3 checks\n",
                r.problems, r.unsat, failed, r.z3.size());
    std::vector<std::string> answers = r.z3.run_answers();
    ASSERT_EQ(answers.size(), r.z3.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << "query " << i;
    EXPECT_EQ(failed, 0);
    EXPECT_GT(r.unsat, 100);
}

} // namespace
} // namespace trux
