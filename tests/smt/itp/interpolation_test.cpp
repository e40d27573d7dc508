// Interpolation through the environment: random partitioned problems of
// each theory (Boolean, EUF, LRA, LIA, bit-vectors) and of EUF with arithmetic, under
// the three propositional systems; for every unsatisfiable A and B the
// interpolant I is checked with z3 (A and not I unsatisfiable, I and B
// unsatisfiable) and its uninterpreted symbols must occur in both A and
// B. Integer problems that need cuts, branch and bound and equality
// elimination get interpolants by the integer rules. Plus the environment's
// group operations and their errors.
#include "smt/api/environment.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/itp/classifierdpllclausesink.h"
#include "smt/na/nainterpolator.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "campaign.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace trux {
namespace {

void set_itp(Configuration &cfg, int algorithm)
{
    // Bit-vectors by the lazy solver: its lemmas are interpolated.
    cfg.theory.bv.eager = false;
    cfg.interpolation = true;
    cfg.proof_generation = true;
    cfg.preprocessor.toplevel_propagation = false;
    cfg.model_generation = false;
    cfg.dpll.interpolation_mode = algorithm;
}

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

// Random atoms over a pool of constants of one side: theory 0 Boolean,
// 1 EUF, 2 LRA, 3 LIA, 4 EUF over the reals mixed with LRA, 5 bit-vectors
// of width 4, 6 EUF over the integers mixed with LIA, 7 the same with a function
// shared by A and B, 8 LIA with coefficients 2 to 4 and equalities (parity,
// divisibility and rounding: refutations by cuts, branch and bound and
// equality elimination), 9 the same mixed with EUF.
struct Side {
    TermManager &m;
    std::mt19937 &rng;
    int theory;
    std::vector<const Term_ *> vars;
    const Symbol *f;

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    const Term_ *var() { return vars[pick(static_cast<int>(vars.size()))]; }
    const Term_ *term()
    {
        if (f && pick(3) == 0) return m.make_term(f, {var()});
        return var();
    }
    const Term_ *atom()
    {
        switch (theory) {
        case 0:
            return var();
        case 1: {
            const Term_ *l = term();
            return m.make_equal(l, term());
        }
        case 5: {
            const Term_ *x = term();
            if (pick(2)) x = m.make_bv_add(x, pick(2) ? term() : m.make_bv_number(pick(16), 4));
            return pick(2) ? m.make_equal(x, term()) : m.make_bv_ule(x, term());
        }
        case 8:
        case 9: {
            // One draw a statement: the problems do not depend on the order
            // in which a compiler evaluates arguments.
            auto coeff = [&] {
                int magnitude = pick(3) + 2;
                return magnitude * (pick(2) ? 1 : -1);
            };
            int c1 = coeff();
            const Term_ *t1 = theory == 9 ? term() : var();
            const Term_ *lhs = m.make_times(m.make_number(c1), t1);
            int c2 = coeff();
            const Term_ *v2 = var();
            lhs = m.make_plus(lhs, m.make_times(m.make_number(c2), v2));
            const Term_ *k = m.make_number(pick(9) - 4);
            if (pick(2)) return m.make_equal(lhs, k);
            return pick(2) ? m.make_leq(lhs, k) : m.make_leq(k, lhs);
        }
        case 7:
        case 6:
        case 4:
            if (pick(2)) {
                const Term_ *l = term();
                return m.make_equal(l, term());
            }
            [[fallthrough]];
        default: {
            int c1 = pick(5) - 2;
            const Term_ *lhs = m.make_times(m.make_number(c1), term());
            int c2 = pick(5) - 2;
            lhs = m.make_plus(lhs, m.make_times(m.make_number(c2), var()));
            return m.make_leq(lhs, m.make_number(pick(7) - 3));
        }
        }
    }
    const Term_ *formula()
    {
        const Term_ *c = pick(2) ? m.make_not(atom()) : atom();
        for (int i = pick(3); i > 0; --i) c = m.make_or(c, pick(2) ? m.make_not(atom()) : atom());
        return c;
    }
};

struct Problem {
    std::vector<const Term_ *> a, b;
};

// With relaxed set, integer theories get the real type instead: the same
// random choices give the problem's rational relaxation.
Problem make_problem(TermManager &m, std::mt19937 &rng, int theory, bool relaxed = false)
{
    const Type *t = relaxed && (theory == 3 || theory >= 6) ? m.real_type
                    : theory == 0 ? m.bool_type
                    : theory == 1 ? m.get_simple_type("U")
                    : theory == 3 ? m.int_type
                    : theory == 5 ? m.get_bv_type(4)
                    : theory >= 6 ? m.int_type
                                  : m.real_type;
    auto mk = [&](const std::string &n) { return m.make_constant(m.make_symbol(n, t)); };
    std::vector<const Term_ *> shared{mk("s0"), mk("s1")}, al{mk("a0"), mk("a1")}, bl{mk("b0"), mk("b1")};
    const Symbol *fa = nullptr, *fb = nullptr;
    if (theory == 1 || theory == 4 || theory == 6 || theory == 9) {
        fa = m.make_symbol("fa", m.get_function_type({t}, t));
        fb = m.make_symbol("fb", m.get_function_type({t}, t));
    }
    if (theory == 7) fa = fb = m.make_symbol("f", m.get_function_type({t}, t));
    std::vector<const Term_ *> av = shared, bv = shared;
    av.insert(av.end(), al.begin(), al.end());
    bv.insert(bv.end(), bl.begin(), bl.end());
    Side sa{m, rng, theory, av, fa}, sb{m, rng, theory, bv, fb};
    Problem p;
    int n = theory == 0 ? 7 : theory >= 8 ? 6 : 5;
    for (int i = 0; i < n; ++i) p.a.push_back(theory >= 8 && i < 4 ? sa.atom() : sa.formula());
    for (int i = 0; i < n; ++i) p.b.push_back(theory >= 8 && i < 4 ? sb.atom() : sb.formula());
    if (theory >= 8) {
        // Bounded variables keep branch and bound finite.
        auto bound = [&](std::vector<const Term_ *> &side, const std::vector<const Term_ *> &vs) {
            for (const Term_ *v : vs) {
                side.push_back(m.make_leq(m.make_number(-6), v));
                side.push_back(m.make_leq(v, m.make_number(6)));
            }
        };
        bound(p.a, al);
        bound(p.a, shared);
        bound(p.b, bl);
    }
    return p;
}

// Solves one random partitioned problem and, when it is unsatisfiable,
// queues the two interpolant checks for z3 and checks the symbols of I.
struct ItpRun {
    testing::Z3Batch z3;
    int unsat = 0, errors = 0, integral = 0, mixed = 0;
    // Count refusals on atoms mixing A-local and B-local symbols (a cut the
    // integer solver made over both sides) instead of failing on them.
    bool allow_mixed = false;
    std::vector<int> per_theory = std::vector<int>(10, 0);
    std::vector<std::unique_ptr<Environment>> envs;

    void run(int theory, int alg, unsigned seed, bool vary_integer = false)
    {
        Configuration cfg;
        set_itp(cfg, alg);
        cfg.dpll.proof_simplification = seed % 2 == 0;
        if (vary_integer) {
            // Equality elimination, internal branch and bound and cuts
            // switched off in turn: each makes its own kind of proof.
            cfg.theory.la.laz_equality_elimination = seed % 3 == 0;
            cfg.theory.la.laz_internal_branch_and_bound = seed % 5 != 1;
            cfg.theory.la.laz_cuts_from_proofs_mode = static_cast<int>(seed / 3 % 4);
            // Tightened constraints with floor terms or with eliminated
            // tightening variables.
            cfg.theory.la.interpolation_laz_use_floor = seed / 2 % 2 == 0;
        }
        envs.emplace_back(new Environment(&cfg, false));
        Environment &env = *envs.back();
        TermManager &m = *env.get_term_manager();
        std::mt19937 rng(seed * 1000 + static_cast<unsigned>(theory));
        Problem p = make_problem(m, rng, theory);
        int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
        // B first: the order of assertion must not matter.
        env.set_interpolation_group(gb);
        for (const Term_ *f : p.b) env.assert_formula(f);
        env.set_interpolation_group(ga);
        for (const Term_ *f : p.a) env.assert_formula(f);
        if (env.check() != 0) return;
        ++unsat;
        ++per_theory[theory];
        if (vary_integer) {
            // The same random choices over the reals: a satisfiable
            // relaxation means the refutation needed integer reasoning.
            Configuration plain;
            Environment rel(&plain, false);
            std::mt19937 rng2(seed * 1000 + static_cast<unsigned>(theory));
            Problem q = make_problem(*rel.get_term_manager(), rng2, theory, true);
            for (const Term_ *f : q.a) rel.assert_formula(f);
            for (const Term_ *f : q.b) rel.assert_formula(f);
            if (rel.check() == 1) ++integral;
        }
        std::string what =
            "theory " + std::to_string(theory) + " alg " + std::to_string(alg) + " seed " + std::to_string(seed);
        const Term_ *I = nullptr;
        try {
            I = env.get_interpolant({ga});
        } catch (const Exception &e) {
            if (allow_mixed && std::string(e.what()).rfind("AB-mixed", 0) == 0) {
                if (getenv("ITP_VERBOSE")) std::printf("%s: %s\n", what.c_str(), e.what());
                ++mixed;
                return;
            }
            ADD_FAILURE() << what << ": " << e.what();
            ++errors;
            return;
        }
        const Term_ *A = m.true_term, *B = m.true_term;
        for (const Term_ *f : p.a) A = m.make_and(A, f);
        for (const Term_ *f : p.b) B = m.make_and(B, f);
        z3.add_check(m, m.make_and(A, m.make_not(I)), what + ": A and not I");
        z3.add_check(m, m.make_and(I, B), what + ": I and B");
        std::set<const Symbol *> sa, sb, si;
        symbols_of(m, A, sa);
        symbols_of(m, B, sb);
        symbols_of(m, I, si);
        for (const Symbol *s : si)
            EXPECT_TRUE(sa.count(s) && sb.count(s)) << what << ": symbol " << s->name << " not shared";
    }
    void check_answers()
    {
        std::vector<std::string> answers = z3.run_answers();
        ASSERT_EQ(answers.size(), z3.size());
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << "query " << i;
        EXPECT_EQ(errors, 0);
    }
};

TEST(Interpolation, RandomPartitionedProblemsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    ItpRun r;
    for (int theory = 0; theory < 8; ++theory)
        for (int alg = 0; alg < 3; ++alg)
            for (unsigned seed = 1; seed <= 30; ++seed) r.run(theory, alg, seed);
    r.check_answers();
    EXPECT_GT(r.unsat, 150);
    for (int th = 0; th < 8; ++th) EXPECT_GE(r.per_theory[th], 15) << "theory " << th;
}

// Integer problems whose refutations need integer reasoning (cuts, branch
// and bound, equality elimination), alone and with EUF.
TEST(Interpolation, IntegerRefutationsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    ItpRun r;
    r.allow_mixed = true;
    const int seeds = zelk_test::campaign_rounds(30, 400);
    const unsigned first = zelk_test::campaign_seed(1);
    for (int theory = 8; theory < 10; ++theory)
        for (int alg = 0; alg < 3; ++alg)
            for (unsigned seed = first; seed < first + seeds; ++seed) r.run(theory, alg, seed, true);
    r.check_answers();
    std::printf("integer interpolation: %d unsatisfiable problems (%d with a satisfiable rational relaxation), "
                "%zu checks, %d refused on mixed atoms\n",
                r.unsat, r.integral, r.z3.size(), r.mixed);
    EXPECT_LE(r.mixed * 100, r.unsat);
    // Both theories and the integral cases stay frequent (counts for 400
    // seeds, scaled to the seeds run).
    EXPECT_GE(r.per_theory[8], 60 * seeds / 400);
    EXPECT_GE(r.per_theory[9], 60 * seeds / 400);
    EXPECT_GE(r.integral, 30 * seeds / 400);
}

// Integer equalities between an A-local and a B-local term (interface
// equalities of EUF and integer arithmetic) are not split when told, under
// either setting of "theory.la.interpolation_laz_split_mixed_eq": they wait
// as candidates; with the option on a complete check splits them, with it
// off only once assumed false in a consistent complete check. The option
// changes how many equalities are split, not the answers: every answer is
// z3's and every interpolant is checked with z3.
struct MixedSplitRun {
    testing::Z3Batch z3;
    std::vector<std::string> expected;

    // Solves A and B in two groups; returns the answer and the number of
    // equalities split, and queues the answer and (with CHECK_I) the
    // interpolant for z3.
    std::pair<int, long> run(bool split, const std::string &what,
                             const std::function<void(TermManager &, Problem &)> &make, bool check_i = true)
    {
        Configuration cfg;
        set_itp(cfg, 0);
        cfg.theory.la.interpolation_laz_split_mixed_eq = split;
        Environment env(&cfg, false);
        TermManager &m = *env.get_term_manager();
        Problem p;
        make(m, p);
        int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
        env.set_interpolation_group(gb);
        for (const Term_ *f : p.b) env.assert_formula(f);
        env.set_interpolation_group(ga);
        for (const Term_ *f : p.a) env.assert_formula(f);
        int answer = env.check();
        long splits = -1;
        for (auto &kv : env.get_stats())
            if (kv.first == ":la-num-equalities-split") splits = std::stol(kv.second);
        const Term_ *A = m.true_term, *B = m.true_term;
        for (const Term_ *f : p.a) A = m.make_and(A, f);
        for (const Term_ *f : p.b) B = m.make_and(B, f);
        std::string tag = what + (split ? " split" : " unsplit");
        z3.add_check(m, m.make_and(A, B), tag + ": answer");
        expected.push_back(answer == 0 ? "unsat" : answer == 1 ? "sat" : "unknown");
        if (answer != 0 || !check_i) return {answer, splits};
        const Term_ *I = env.get_interpolant({ga});
        z3.add_check(m, m.make_and(A, m.make_not(I)), tag + ": A and not I");
        z3.add_check(m, m.make_and(I, B), tag + ": I and B");
        expected.insert(expected.end(), 2, "unsat");
        std::set<const Symbol *> sa, sb, si;
        symbols_of(m, A, sa);
        symbols_of(m, B, sb);
        symbols_of(m, I, si);
        for (const Symbol *s : si) EXPECT_TRUE(sa.count(s) && sb.count(s)) << tag << ": symbol " << s->name;
        return {answer, splits};
    }
    void check_answers()
    {
        if (!testing::Z3Batch::available()) return;
        std::vector<std::string> answers = z3.run_answers();
        ASSERT_EQ(answers.size(), expected.size());
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], expected[i]) << "query " << i;
    }
};

TEST(Interpolation, SplittingOfMixedIntegerEqualities)
{
    MixedSplitRun r;
    // a and b are pinned to s over the integers only (2a <= 2s + 1), and f
    // tells them apart: the refutation assumes the mixed equality a = b.
    auto pinned = [](TermManager &m, Problem &p) {
        auto k = [&](long v) { return m.make_number(v); };
        auto c = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.int_type)); };
        const Term_ *s = c("s"), *a = c("a"), *b = c("b");
        const Symbol *f = m.make_symbol("f", m.get_function_type({m.int_type}, m.int_type));
        for (auto [x, side, v] : {std::make_tuple(a, &p.a, 1L), std::make_tuple(b, &p.b, 2L)}) {
            side->push_back(m.make_leq(m.make_times(k(2), x), m.make_plus(m.make_times(k(2), s), k(1))));
            side->push_back(m.make_leq(s, x));
            side->push_back(m.make_equal(m.make_term(f, {x}), k(v)));
        }
    };
    // a and b are the one even number of [s + 2, s + 3]: their equality is
    // assumed false first, which the rational relaxation cannot refute; left
    // unsplit it answered sat. (Its interpolant's floors are too slow for
    // z3.)
    auto parity = [](TermManager &m, Problem &p) {
        auto k = [&](long v) { return m.make_number(v); };
        auto c = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.int_type)); };
        const Term_ *s = c("s0"), *t = c("s2"), *a = c("a0"), *b = c("b0");
        const Symbol *f = m.make_symbol("f", m.get_function_type({m.int_type}, m.int_type));
        for (auto [x, half, side] : {std::make_tuple(a, c("a1"), &p.a), std::make_tuple(b, c("b1"), &p.b)}) {
            side->push_back(m.make_equal(x, m.make_times(k(2), half)));
            side->push_back(m.make_leq(m.make_plus(s, k(2)), x));
            side->push_back(m.make_leq(x, m.make_plus(s, k(3))));
        }
        p.a.push_back(m.make_equal(t, m.make_term(f, {a})));
        p.b.push_back(m.make_not(m.make_equal(t, m.make_term(f, {b}))));
    };
    auto on = r.run(true, "pinned", pinned), off = r.run(false, "pinned", pinned);
    EXPECT_EQ(on.first, 0);
    EXPECT_EQ(off.first, 0);
    // Told, the mixed equality is not split: the refutation needs it split
    // once either way.
    EXPECT_EQ(on.second, off.second);
    EXPECT_EQ(r.run(true, "parity", parity, false).first, 0);
    EXPECT_EQ(r.run(false, "parity", parity, false).first, 0);
    // Over the reals the mixed equality a = b (both pinned to s) keeps its
    // disequality: its conflict is split at s, and no equality is split.
    auto real_pinned = [](TermManager &m, Problem &p) {
        auto c = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.real_type)); };
        const Term_ *s = c("s"), *a = c("a"), *b = c("b");
        const Symbol *q = m.make_symbol("q", m.get_function_type({m.real_type}, m.bool_type));
        for (auto [x, side] : {std::make_pair(a, &p.a), std::make_pair(b, &p.b)}) {
            side->push_back(m.make_leq(x, s));
            side->push_back(m.make_leq(s, x));
        }
        p.a.push_back(m.make_term(q, {a}));
        p.b.push_back(m.make_not(m.make_term(q, {b})));
    };
    for (bool split : {true, false}) {
        auto res = r.run(split, "real pinned", real_pinned);
        EXPECT_EQ(res.first, 0);
        EXPECT_EQ(res.second, 0);
    }
    // Random problems of EUF with integer arithmetic: the same answers.
    long splits[2] = {0, 0};
    for (int theory : {6, 9}) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            int answer[2];
            for (int split = 0; split < 2; ++split) {
                auto res = r.run(split != 0, "theory " + std::to_string(theory) + " seed " + std::to_string(seed),
                                 [&](TermManager &m, Problem &p) {
                                     std::mt19937 rng(seed * 1000 + static_cast<unsigned>(theory));
                                     p = make_problem(m, rng, theory);
                                 });
                answer[split] = res.first;
                splits[split] += res.second;
            }
            EXPECT_EQ(answer[0], answer[1]) << "theory " << theory << " seed " << seed;
        }
    }
    // Whether these problems meet a mixed equality to split depends on the
    // draws; the pinned problem above shows the split itself.
    EXPECT_GE(splits[1], splits[0]);
    r.check_answers();
}

// Integer problems whose interpolants need congruences: the
// only shared symbol is s; a and b are local. Each row is checked with z3
// under floor and floorless interpolation and several integer settings.
TEST(Interpolation, IntegerDivisibilityProblems)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    using Build = std::function<void(TermManager &, const Term_ *, const Term_ *, const Term_ *, std::vector<const Term_ *> &,
                                     std::vector<const Term_ *> &)>;
    auto lin = [](TermManager &m, int c1, const Term_ *x, int c2, const Term_ *y) {
        return m.make_plus(m.make_times(m.make_number(c1), x), m.make_times(m.make_number(c2), y));
    };
    struct Row {
        const char *name;
        Build build;
    };
    std::vector<Row> rows = {
        // s even against s odd.
        {"parity",
         [&](TermManager &m, const Term_ *s, const Term_ *a, const Term_ *b, auto &A, auto &B) {
             A.push_back(m.make_equal(s, m.make_times(m.make_number(2), a)));
             B.push_back(m.make_equal(s, m.make_plus(m.make_times(m.make_number(2), b), m.make_number(1))));
         }},
        // s = 3a + 1 against s = 6b: s mod 3.
        {"mod 3",
         [&](TermManager &m, const Term_ *s, const Term_ *a, const Term_ *b, auto &A, auto &B) {
             A.push_back(m.make_equal(s, m.make_plus(m.make_times(m.make_number(3), a), m.make_number(1))));
             B.push_back(m.make_equal(s, m.make_times(m.make_number(6), b)));
         }},
        // 1 <= 3a - 3s <= 2 has no integer point: A alone is refuted.
        {"cut",
         [&](TermManager &m, const Term_ *s, const Term_ *a, const Term_ *b, auto &A, auto &B) {
             A.push_back(m.make_leq(m.make_number(1), lin(m, 3, a, -3, s)));
             A.push_back(m.make_leq(lin(m, 3, a, -3, s), m.make_number(2)));
             B.push_back(m.make_leq(m.make_number(0), lin(m, 1, s, 1, b)));
             B.push_back(m.make_leq(lin(m, 1, s, 1, b), m.make_number(5)));
         }},
        // Parity with each equality written as two bounds: the equality
        // elimination joins them into one equation.
        {"parity by bounds",
         [&](TermManager &m, const Term_ *s, const Term_ *a, const Term_ *b, auto &A, auto &B) {
             const Term_ *ta = m.make_times(m.make_number(2), a);
             const Term_ *tb = m.make_plus(m.make_times(m.make_number(2), b), m.make_number(1));
             A.push_back(m.make_leq(s, ta));
             A.push_back(m.make_leq(ta, s));
             B.push_back(m.make_leq(tb, s));
             B.push_back(m.make_leq(s, tb));
         }},
        // s = 3a + 1 against s = 6b, both as pairs of bounds.
        {"mod 3 by bounds",
         [&](TermManager &m, const Term_ *s, const Term_ *a, const Term_ *b, auto &A, auto &B) {
             const Term_ *ta = m.make_plus(m.make_times(m.make_number(3), a), m.make_number(1));
             const Term_ *tb = m.make_times(m.make_number(6), b);
             A.push_back(m.make_leq(ta, s));
             A.push_back(m.make_leq(s, ta));
             B.push_back(m.make_leq(s, tb));
             B.push_back(m.make_leq(tb, s));
         }},
        // s = 6a against s = 3b + 1 within bounds.
        {"two moduli",
         [&](TermManager &m, const Term_ *s, const Term_ *a, const Term_ *b, auto &A, auto &B) {
             A.push_back(m.make_equal(s, m.make_times(m.make_number(6), a)));
             B.push_back(m.make_equal(s, m.make_plus(m.make_times(m.make_number(3), b), m.make_number(1))));
             B.push_back(m.make_leq(m.make_number(-7), s));
             B.push_back(m.make_leq(s, m.make_number(7)));
         }},
    };
    testing::Z3Batch z3;
    int solved = 0;
    std::vector<std::unique_ptr<Environment>> envs;
    for (const Row &row : rows) {
        for (int variant = 0; variant < 12; ++variant) {
            Configuration cfg;
            set_itp(cfg, variant % 3);
            cfg.theory.la.interpolation_laz_use_floor = variant / 3 % 2 == 0;
            cfg.theory.la.laz_equality_elimination = variant / 6 == 0;
            envs.emplace_back(new Environment(&cfg, false));
            Environment &env = *envs.back();
            TermManager &m = *env.get_term_manager();
            auto mk = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.int_type)); };
            const Term_ *s = mk("s"), *a = mk("a"), *b = mk("b");
            std::vector<const Term_ *> A, B;
            row.build(m, s, a, b, A, B);
            // Bounds keep branch and bound finite without equality elimination.
            for (auto [side, v] : {std::pair{&A, a}, std::pair{&A, s}, std::pair{&B, b}}) {
                side->push_back(m.make_leq(m.make_number(-20), v));
                side->push_back(m.make_leq(v, m.make_number(20)));
            }
            int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
            env.set_interpolation_group(ga);
            for (const Term_ *f : A) env.assert_formula(f);
            env.set_interpolation_group(gb);
            for (const Term_ *f : B) env.assert_formula(f);
            std::string what = std::string(row.name) + " variant " + std::to_string(variant);
            ASSERT_EQ(env.check(), 0) << what;
            const Term_ *I = nullptr;
            try {
                I = env.get_interpolant({ga});
            } catch (const Exception &e) {
                ADD_FAILURE() << what << ": " << e.what();
                continue;
            }
            const Term_ *Af = m.true_term, *Bf = m.true_term;
            for (const Term_ *f : A) Af = m.make_and(Af, f);
            for (const Term_ *f : B) Bf = m.make_and(Bf, f);
            z3.add_check(m, m.make_and(Af, m.make_not(I)), what + ": A and not I");
            z3.add_check(m, m.make_and(I, Bf), what + ": I and B");
            std::set<const Symbol *> si;
            symbols_of(m, I, si);
            for (const Symbol *sym : si) EXPECT_EQ(sym, s->symbol) << what << ": " << I->to_str();
            ++solved;
        }
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
    EXPECT_EQ(solved, static_cast<int>(rows.size()) * 12);
}

// A theory lemma whose atom occurs in both A and B: the weak labelling
// system (`MCMILLAN_PRIME`) colours it A, so the lemma's own interpolant must take it on the
// A side (taken on the B side it gives true, which B does not refute).
TEST(Interpolation, SharedLemmaAtomsFollowThePropositionalSystem)
{
    for (int alg = 0; alg < 3; ++alg) {
        Configuration cfg;
        set_itp(cfg, alg);
        Environment env(&cfg, false);
        TermManager &m = *env.get_term_manager();
        const Type *U = m.get_simple_type("U");
        const Term_ *s1 = m.make_constant(m.make_symbol("s1", U)), *s2 = m.make_constant(m.make_symbol("s2", U));
        const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
        const Symbol *f = m.make_symbol("f", m.get_function_type({U}, U));
        const Term_ *eq = m.make_equal(s1, s2);
        int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
        env.set_interpolation_group(ga);
        env.assert_formula(eq);
        env.set_interpolation_group(gb);
        const Term_ *B = m.make_and(m.make_not(m.make_equal(m.make_term(f, {s1}), m.make_term(f, {s2}))),
                                    m.make_or(eq, q));
        env.assert_formula(B);
        ASSERT_EQ(env.check(), 0);
        const Term_ *I = env.get_interpolant({ga});
        Configuration plain;
        Environment a(&plain, &m, false), b(&plain, &m, false);
        a.assert_formula(eq);
        a.assert_formula(m.make_not(I));
        b.assert_formula(I);
        b.assert_formula(B);
        EXPECT_EQ(a.check(), 0) << "alg " << alg << ": A does not imply " << I->to_str();
        EXPECT_EQ(b.check(), 0) << "alg " << alg << ": " << I->to_str() << " does not refute B";
    }
}

// The roots of a garbage collection.
Environment::TermSet roots_of(std::initializer_list<const Term_ *> terms)
{
    Environment::TermSet s;
    for (const Term_ *t : terms) {
        s.insert(t);
    }
    return s;
}

struct EnvItpFixture : ::testing::Test {
    Configuration cfg;
    std::unique_ptr<Environment> env;
    TermManager *m = nullptr;
    const Term_ *p = nullptr, *q = nullptr;
    void make(bool on)
    {
        if (on) set_itp(cfg, 0);
        env.reset(new Environment(&cfg, false));
        m = env->get_term_manager();
        p = m->make_constant(m->make_symbol("p", m->bool_type));
        q = m->make_constant(m->make_symbol("q", m->bool_type));
    }
    std::string error_of(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const Exception &e) {
            return e.what();
        }
        return "(no error)";
    }
    // A and B asserted in two interpolation groups must be unsatisfiable;
    // the interpolant of each side goes to `each`, then z3 checks that the
    // side implies it and that it and the other side are unsatisfiable.
    void expect_interpolants_of_both_sides(const Term_ *A, const Term_ *B,
                                           const std::function<void(const Term_ *)> &each = {})
    {
        int gA = env->new_interpolation_group(), gB = env->new_interpolation_group();
        env->set_interpolation_group(gA);
        env->assert_formula(A);
        env->set_interpolation_group(gB);
        env->assert_formula(B);
        ASSERT_EQ(env->check(), 0);
        for (int side = 0; side < 2; ++side) {
            const Term_ *I = env->get_interpolant({side ? gB : gA});
            if (each) each(I);
            if (!testing::Z3Batch::available()) continue;
            testing::Z3Batch z3;
            const Term_ *a = side ? B : A, *b = side ? A : B;
            z3.add_check(*m, m->make_and(a, m->make_not(I)), "A and not I");
            z3.add_check(*m, m->make_and(I, b), "I and B");
            EXPECT_TRUE(z3.run().empty()) << env->to_smt2_string(I);
        }
    }
};

TEST_F(EnvItpFixture, GroupsAndErrors)
{
    make(false);
    EXPECT_EQ(error_of([&] { env->new_interpolation_group(); }), "Interpolation not enabled in this environment");
    EXPECT_EQ(error_of([&] { env->set_interpolation_group(0); }), "Interpolation not enabled in this environment");
    EXPECT_EQ(error_of([&] { env->get_interpolant({}); }), "Interpolation not enabled in this environment");
    make(true);
    EXPECT_EQ(env->new_interpolation_group(), 0);
    EXPECT_EQ(env->new_interpolation_group(), 1);
    EXPECT_EQ(error_of([&] { env->set_interpolation_group(2); }), "Invalid interpolation group");
    EXPECT_EQ(error_of([&] { env->set_interpolation_group(-1); }), "Invalid interpolation group");
    env->set_interpolation_group(0);
    env->assert_formula(p);
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(error_of([&] { env->get_interpolant({0}); }), "the environment status is not UNSAT");
    env->set_interpolation_group(1);
    env->assert_formula(m->make_not(p));
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(env->get_interpolant({0}), p);
    EXPECT_EQ(env->get_interpolant({1}), m->make_not(p));
    EXPECT_EQ(env->get_interpolant({0, 1}), m->false_term);
    EXPECT_EQ(env->get_interpolant({}), m->true_term);
}

// With encoded operators abstracted for interpolation, the fresh constant of
// an encoded term is named for the group of the formula that holds it.
TEST_F(EnvItpFixture, AbstractedEncodedTermsAreNamedForTheirGroup)
{
    cfg.preprocessor.interpolation_ite_elimination = true;
    make(true);
    const Term_ *r = m->make_constant(m->make_symbol("r", m->real_type));
    const Term_ *s = m->make_constant(m->make_symbol("s", m->real_type));
    const Term_ *fl = m->make_floor(r);
    env->new_interpolation_group();
    env->new_interpolation_group();
    env->set_interpolation_group(1);
    env->assert_formula(m->make_equal(fl, s));
    EXPECT_EQ(env->check(), 1);
    std::string name = ".constr" + std::to_string(fl->id);
    EXPECT_NE(m->signature->get_symbol((name + "@1").c_str()), nullptr);
    EXPECT_EQ(m->signature->get_symbol(name.c_str()), nullptr);
}

// A rebuild (here by garbage collection) keeps the groups made so far: a
// new group gets the next index, not one that formulas on the stack use.
TEST_F(EnvItpFixture, GroupsSurviveARebuild)
{
    make(true);
    int g0 = env->new_interpolation_group();
    env->set_interpolation_group(g0);
    env->assert_formula(m->make_or(p, q));
    EXPECT_EQ(env->check(), 1);
    env->gc(roots_of({p, q}));
    int g1 = env->new_interpolation_group();
    EXPECT_EQ(g1, g0 + 1);
    env->set_interpolation_group(g1);
    env->assert_formula(m->make_not(p));
    env->assert_formula(m->make_not(q));
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(env->get_interpolant({g0}), m->make_or(p, q));
    EXPECT_EQ(env->get_interpolant({g1}), m->make_and(m->make_not(p), m->make_not(q)));
    env->set_interpolation_group(g0);
}

TEST_F(EnvItpFixture, FalseFormulaGroupAndBacktracking)
{
    make(true);
    env->new_interpolation_group();
    env->new_interpolation_group();
    env->set_interpolation_group(0);
    env->assert_formula(p);
    env->push_backtrack_point();
    env->set_interpolation_group(1);
    env->assert_formula(m->make_and(q, m->make_not(q)));
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(env->get_interpolant({1}), m->false_term);
    EXPECT_EQ(env->get_interpolant({0}), m->true_term);
    EXPECT_EQ(env->get_interpolant({}), m->true_term);
    env->pop_backtrack_point();
    // Group 1 is empty again: the interpolant of p against nothing.
    env->set_interpolation_group(1);
    env->assert_formula(m->make_or(m->make_not(p), q));
    env->assert_formula(m->make_not(q));
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(env->get_interpolant({0}), p);
    EXPECT_EQ(env->get_interpolant({1}), m->make_not(p));
}

// Interpolants over levels that were popped again, also when shallow
// levels are asked for: a popped formula of group 1 named the A-local p,
// and no interpolant may name p (nor a level's label) once it is gone.
TEST_F(EnvItpFixture, PoppedLevelsLeaveNoSymbolsInInterpolants)
{
    for (bool shallow : {false, true}) {
        SCOPED_TRACE(shallow ? "shallow" : "engine levels");
        cfg.shallow_incrementality = shallow;
        make(true);
        const Term_ *r = m->make_constant(m->make_symbol("r", m->bool_type));
        env->new_interpolation_group();
        env->new_interpolation_group();
        env->set_interpolation_group(0);
        env->assert_formula(p);
        env->assert_formula(m->make_or(m->make_not(p), q));
        env->push_backtrack_point();
        env->set_interpolation_group(1);
        env->assert_formula(m->make_or(m->make_not(p), r));
        env->assert_formula(m->make_not(r));
        EXPECT_EQ(env->check(), 0);
        env->pop_backtrack_point();
        env->set_interpolation_group(1);
        env->assert_formula(m->make_not(q));
        EXPECT_EQ(env->check(), 0);
        EXPECT_EQ(env->get_interpolant({0}), q);
        EXPECT_EQ(env->get_interpolant({1}), m->make_not(q));
    }
}

// A configuration with only the interpolation flag set gets the settings
// interpolation depends on (proofs on, top-level propagation off): the
// interpolant of A against a satisfiable B must still refute B.
TEST_F(EnvItpFixture, InterpolationFlagAloneImpliesItsDependencies)
{
    cfg.interpolation = true;
    make(false);
    const Term_ *r = m->make_constant(m->make_symbol("r", m->bool_type));
    env->new_interpolation_group();
    env->new_interpolation_group();
    env->set_interpolation_group(0);
    env->assert_formula(p);
    env->assert_formula(m->make_or(m->make_not(p), r));
    env->set_interpolation_group(1);
    env->assert_formula(m->make_and(m->make_not(r), m->make_or(q, r)));
    ASSERT_EQ(env->check(), 0);
    EXPECT_EQ(env->get_interpolant({0}), r);
    EXPECT_EQ(env->get_interpolant({1}), m->make_not(r));
}

// Free-input propagation asked for together with interpolation: a formula
// whose inputs are unconstrained when it is asserted collapses into a proxy
// constant, and the later formula of the other group that constrains them
// again would get the proxy's definition, so interpolants would name the
// proxy. Each row asserts A and B in some order, with or without a check in
// between; every interpolant is a Craig interpolant over {p, x}.
TEST_F(EnvItpFixture, FreeInputPropagationLeavesNoProxiesInInterpolants)
{
    struct Row {
        bool b_first, check_between;
    };
    for (Row row : {Row{false, true}, Row{false, false}, Row{true, true}}) {
        std::string what = std::string(row.b_first ? "B first" : "A first") +
                           (row.check_between ? ", check between" : "");
        cfg = Configuration();
        cfg.preprocessor.free_input_propagation = true;
        make(true);
        const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
        const Term_ *A = m->make_and(m->make_not(p), m->make_not(m->make_leq(m->make_number(1), x)));
        const Term_ *B = m->make_and(p, m->make_not(m->make_leq(x, m->make_number(2))));
        int ga = env->new_interpolation_group(), gb = env->new_interpolation_group();
        for (int k = 0; k < 2; ++k) {
            bool a_now = (k == 0) != row.b_first;
            env->set_interpolation_group(a_now ? ga : gb);
            env->assert_formula(a_now ? A : B);
            if (k == 0 && row.check_between) {
                EXPECT_EQ(env->check(), 1) << what;
            }
        }
        ASSERT_EQ(env->check(), 0) << what;
        for (int side = 0; side < 2; ++side) {
            const Term_ *I = env->get_interpolant({side == 0 ? ga : gb});
            const Term_ *own = side == 0 ? A : B, *other = side == 0 ? B : A;
            std::set<const Symbol *> si;
            symbols_of(*m, I, si);
            for (const Symbol *sym : si) {
                EXPECT_TRUE(sym == p->symbol || sym == x->symbol) << what << ": " << I->to_str() << " names " << sym->name;
            }
            Configuration plain;
            Environment a(&plain, m, false), b(&plain, m, false);
            a.assert_formula(own);
            a.assert_formula(m->make_not(I));
            b.assert_formula(I);
            b.assert_formula(other);
            EXPECT_EQ(a.check(), 0) << what << ": side " << side << " does not imply " << I->to_str();
            EXPECT_EQ(b.check(), 0) << what << ": " << I->to_str() << " does not refute side " << 1 - side;
        }
    }
}

// Checks under assumptions before any formula is asserted: the atoms of the
// assumptions, and the definitions their operators need, belong to no group
// yet. Nothing is asserted, so an unsatisfiable answer comes from the
// assumptions alone.
TEST_F(EnvItpFixture, AssumptionsBeforeAnyFormula)
{
    make(true);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    const Term_ *lo = m->make_leq(m->make_number(1), m->make_floor(x));
    const Term_ *hi = m->make_leq(x, m->make_number(0));
    EXPECT_EQ(env->check_with_assumptions({{p, false}}), 1);
    EXPECT_EQ(env->check_with_assumptions({{p, false}, {p, true}}), 0);
    EXPECT_EQ(env->check_with_assumptions({{lo, false}, {hi, false}}), 0);
    int g0 = env->new_interpolation_group(), g1 = env->new_interpolation_group();
    EXPECT_EQ(env->check_with_assumptions({{lo, false}}), 1);
    env->set_interpolation_group(g0);
    env->assert_formula(lo);
    env->set_interpolation_group(g1);
    env->assert_formula(hi);
    ASSERT_EQ(env->check(), 0);
    const Term_ *I = env->get_interpolant({g0});
    EXPECT_NE(I, m->true_term);
    EXPECT_NE(I, m->false_term);
    if (!testing::Z3Batch::available()) return;
    testing::Z3Batch z3;
    z3.add_check(*m, m->make_and(lo, m->make_not(I)), "A and not I");
    z3.add_check(*m, m->make_and(I, hi), "I and B");
    EXPECT_TRUE(z3.run().empty()) << env->to_smt2_string(I);
}

// The definitions of an assumed atom follow the group of the atom, not the
// group current when the atom was first assumed: here x belongs to B alone,
// so the interpolant may speak of y only.
TEST_F(EnvItpFixture, DefinitionsOfAssumedAtomsFollowTheirGroup)
{
    make(true);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    const Term_ *y = m->make_constant(m->make_symbol("y", m->real_type));
    const Term_ *fl = m->make_leq(m->make_number(1), m->make_floor(x));
    int gA = env->new_interpolation_group(), gB = env->new_interpolation_group();
    env->set_interpolation_group(gA);
    EXPECT_EQ(env->check_with_assumptions({{fl, false}}), 1);
    const Term_ *A = m->make_leq(y, m->make_number(0));
    const Term_ *B = m->make_and(fl, m->make_leq(x, y));
    env->assert_formula(A);
    env->set_interpolation_group(gB);
    env->assert_formula(B);
    ASSERT_EQ(env->check(), 0);
    const Term_ *I = env->get_interpolant({gA});
    std::vector<const Term_ *> st{I};
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        EXPECT_NE(u, x) << env->to_smt2_string(I);
        for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
    }
    if (!testing::Z3Batch::available()) return;
    testing::Z3Batch z3;
    z3.add_check(*m, m->make_and(A, m->make_not(I)), "A and not I");
    z3.add_check(*m, m->make_and(I, B), "I and B");
    EXPECT_TRUE(z3.run().empty()) << env->to_smt2_string(I);
}

// A bound that arithmetic implies from an equality congruence derived
// (g(s1) = g(s0) from s0 = g(s0) in A and g(s0) = s1 in B): the
// explanation of the implied literal carries the derivation, so the
// interpolant keeps A's part of it (s0 = g(s0)), not the bound alone.
TEST_F(EnvItpFixture, ImpliedBoundsOverDerivedEqualitiesKeepTheirDerivation)
{
    for (int alg = 0; alg < 3; ++alg) {
        set_itp(cfg, alg);
        env.reset(new Environment(&cfg, false));
        m = env->get_term_manager();
        auto k = [&](const char *n) { return m->make_constant(m->make_symbol(n, m->int_type)); };
        const Term_ *s0 = k("s0"), *s1 = k("s1");
        const Symbol *g = m->make_symbol("g", m->get_function_type({m->int_type}, m->int_type));
        const Term_ *gs0 = m->make_term(g, {s0}), *gs1 = m->make_term(g, {s1});
        auto n = [&](long v) { return m->make_number(QNumber(v, 1)); };
        const Term_ *A = m->make_and(m->make_equal(gs0, s0), m->make_not(m->make_leq(n(-1), gs0)));
        const Term_ *B = m->make_and(m->make_or(m->make_equal(m->make_times(n(2), s1), n(-2)),
                                                m->make_leq(n(-3), m->make_times(n(2), gs1))),
                                     m->make_equal(gs0, s1));
        int gA = env->new_interpolation_group(), gB = env->new_interpolation_group();
        env->set_interpolation_group(gA);
        env->assert_formula(A);
        env->set_interpolation_group(gB);
        env->assert_formula(B);
        ASSERT_EQ(env->check(), 0);
        const Term_ *I = env->get_interpolant({gA});
        if (!testing::Z3Batch::available()) continue;
        testing::Z3Batch z3;
        z3.add_check(*m, m->make_and(A, m->make_not(I)), "A and not I");
        z3.add_check(*m, m->make_and(I, B), "I and B");
        EXPECT_TRUE(z3.run().empty()) << "alg " << alg << ": " << env->to_smt2_string(I);
    }
}

// Integer equalities without a solution over an equality that congruence
// proves across the sides (g(a0) = g(b1) from a0 = s1 = b1): the
// equality-elimination conflict assumes the split equality, whose proof
// holds a node the mixed-equality split has no rule for; the interpolant is
// refused with the split's error, whatever the algorithm.
TEST_F(EnvItpFixture, EqualityEliminationOverACongruenceAcrossTheSidesIsRefused)
{
    for (int alg = 0; alg < 3; ++alg) {
        set_itp(cfg, alg);
        env.reset(new Environment(&cfg, false));
        m = env->get_term_manager();
        auto k = [&](const char *n) { return m->make_constant(m->make_symbol(n, m->int_type)); };
        const Term_ *s0 = k("s0"), *s1 = k("s1"), *a0 = k("a0"), *b1 = k("b1");
        const Symbol *g = m->make_symbol("g", m->get_function_type({m->int_type}, m->int_type));
        auto n = [&](long v) { return m->make_number(QNumber(v, 1)); };
        // g(a0) = -1 - 2 s1 on A; 2 g(b1) = -1 - s0 and b1 = s0 = s1 on B.
        const Term_ *A = m->make_and(m->make_equal(a0, s1),
                                     m->make_equal(m->make_plus(m->make_term(g, {a0}), m->make_times(n(2), s1)), n(-1)));
        const Term_ *B = m->make_and(
            m->make_and(m->make_equal(b1, s1), m->make_equal(b1, s0)),
            m->make_equal(m->make_plus(m->make_times(n(2), m->make_term(g, {b1})), s0), n(-1)));
        int gA = env->new_interpolation_group(), gB = env->new_interpolation_group();
        env->set_interpolation_group(gA);
        env->assert_formula(A);
        env->set_interpolation_group(gB);
        env->assert_formula(B);
        ASSERT_EQ(env->check(), 0);
        try {
            env->get_interpolant({gA});
            ADD_FAILURE() << "alg " << alg << ": an interpolant";
        } catch (const Exception &e) {
            EXPECT_NE(std::string(e.what()).find("Unexpected proof rule to split: "), std::string::npos)
                << "alg " << alg << ": " << e.what();
        }
    }
}

// An assumed atom that both sides assert: its definitions count on one
// side only, so nothing they introduce is shared.
TEST_F(EnvItpFixture, DefinitionsOfAnAtomOfBothSidesStayLocal)
{
    make(true);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    const Term_ *y = m->make_constant(m->make_symbol("y", m->real_type));
    const Term_ *fl = m->make_leq(m->make_number(1), m->make_floor(x));
    EXPECT_EQ(env->check_with_assumptions({{fl, false}}), 1);
    const Term_ *A = m->make_and(fl, m->make_leq(x, y));
    const Term_ *B = m->make_and(fl, m->make_leq(y, m->make_number(0)));
    expect_interpolants_of_both_sides(A, B, [&](const Term_ *I) {
        std::vector<const Term_ *> st{I};
        while (!st.empty()) {
            const Term_ *u = st.back();
            st.pop_back();
            if (u->symbol->arity == 0 && !m->is_interpreted(u->symbol)) {
                EXPECT_TRUE(u == x || u == y) << u->symbol->name << " in " << env->to_smt2_string(I);
            }
            for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
        }
    });
}

// x0 even and not divisible by 4 (A) against 5x0 - 6 and 5x0 - 2 not
// divisible by 8 (B): the refutation rests on sums whose tightened bounds
// meet, which the integer layer splits into equality atoms when proofs are
// on (it branched without end before). The equalities are of both sides
// and the sub-proof over them has a step the interpolator cannot combine:
// the interpolant of either side is refused.
TEST_F(EnvItpFixture, CongruencesWhoseTightenedBoundsMeetAreRefused)
{
    make(true);
    const Term_ *x = m->make_constant(m->make_symbol("x0", m->int_type));
    auto n = [&](long v) { return m->make_number(QNumber(v, 1)); };
    auto div = [&](long d, const Term_ *t) { return m->make_int_modular_congruence(QNumber(d, 1), t, n(0)); };
    auto five_x = [&](long k) { return m->make_plus(m->make_times(n(5), x), n(-k)); };
    const Term_ *A = m->make_and(div(2, x), m->make_not(div(4, x)));
    const Term_ *B = m->make_and(m->make_not(div(8, five_x(6))), m->make_not(div(8, five_x(2))));
    int gA = env->new_interpolation_group(), gB = env->new_interpolation_group();
    env->set_interpolation_group(gA);
    env->assert_formula(A);
    env->set_interpolation_group(gB);
    env->assert_formula(B);
    ASSERT_EQ(env->check(), 0);
    for (int g : {gA, gB}) {
        try {
            const Term_ *I = env->get_interpolant({g});
            ADD_FAILURE() << "group " << g << ": " << env->to_smt2_string(I);
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "can't build ie-local interpolant") << "group " << g;
        }
    }
}

// Without a current group an atom or a clause has nowhere to go: the
// classifier says which one, and records nothing.
// Integer constants that the formulas define by rational terms (the
// integer v with to_real v = r): the candidate atoms over common terms put
// for such a constant only a term of its own type, and the congruence
// split makes an integer sum over a rational middle term a rational sum
// (each of the two failed the whole interpolant with a type error).
TEST(Interpolation, IntegerConstantDefinedByARationalTerm)
{
    std::ifstream in(ZELK_SOURCE_DIR "/tests/smt/itp/scripts/int_defined_by_real_term.smt2");
    ASSERT_TRUE(in.good());
    Configuration cfg;
    cfg.interpolation = true;
    std::ostringstream out;
    SmtLib2Runner runner(out, 0, &cfg);
    runner.run_script(in);
    const std::string text = out.str();
    ASSERT_EQ(text.substr(0, 6), "unsat\n") << text;
    EXPECT_EQ(text.find("error"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string("unsat\n").size()) << text;
}

TEST(AtomClassifierGroups, NoCurrentGroupNamesTheAtomOrClause)
{
    itp::AtomClassifier c;
    c.new_group_index();
    dpll::Clause *cl = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{4, 7}, false, false);
    std::string atom_msg, clause_msg;
    try {
        c.add_atom(7, -1);
    } catch (const Exception &e) {
        atom_msg = e.what();
    }
    try {
        c.add_clause(cl, -1);
    } catch (const Exception &e) {
        clause_msg = e.what();
    }
    std::ostringstream text;
    text << *cl;
    EXPECT_EQ(atom_msg, "No interpolation group for atom: 7");
    EXPECT_EQ(clause_msg, "No interpolation group for clause: " + text.str());
    EXPECT_FALSE(c.has_atom(7));
    EXPECT_EQ(cl->refcount(), 1u);
    c.cur_group = 0;
    c.add_clause(cl, -1);
    EXPECT_EQ(cl->refcount(), 2u);
    cl->destroy();
}

// The classifier's dump: the A groups, then every group's atoms in
// increasing order.
TEST(AtomClassifierGroups, DebugDump)
{
    itp::AtomClassifier c;
    ::testing::internal::CaptureStdout();
    c.debug_dump();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "BEGIN CLASSIFIER DUMP\nA INDICES: \nGROUPS:\nEND CLASSIFIER DUMP\n");
    c.new_group_index();
    c.new_group_index();
    c.add_atom(7, 0);
    c.add_atom(3, 0);
    c.set_A_groups({0});
    ::testing::internal::CaptureStdout();
    c.debug_dump();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "BEGIN CLASSIFIER DUMP\nA INDICES: 0 \nGROUPS:\n#0: 3 7 \n#1: \nEND CLASSIFIER DUMP\n");
}

// A frontier makes the groups up to it the A side, growing the table to
// reach it; the groups above it are B.
TEST(AtomClassifierGroups, FrontierChoosesAPrefix)
{
    itp::AtomClassifier c;
    c.new_group_index();
    c.new_group_index();
    dpll::Clause *cl = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{4, 7}, false, false);
    c.add_clause(cl, 1);
    c.set_frontier(0);
    EXPECT_EQ(c.num_groups(), 2u);
    EXPECT_FALSE(c.is_of_A(cl));
    EXPECT_TRUE(c.is_of_B(cl));
    c.set_frontier(4);
    EXPECT_EQ(c.num_groups(), 5u);
    EXPECT_TRUE(c.is_of_A(cl));
    EXPECT_FALSE(c.is_of_B(cl));
    // Numbers outside the table name no group: everything is B.
    c.set_A_groups({-1, 7});
    EXPECT_FALSE(c.is_of_A(cl));
    EXPECT_TRUE(c.is_of_B(cl));
    // An atom added to a group beyond the table grows it.
    c.add_atom(3, 6);
    EXPECT_EQ(c.num_groups(), 7u);
    // A negative frontier chooses no A group and keeps every group.
    c.set_frontier(-1);
    EXPECT_EQ(c.num_groups(), 7u);
    EXPECT_TRUE(c.is_of_B(cl));
    cl->destroy();
}

// Symbols of a term DAG (shared subterms once, interpreted symbols too),
// and which of them both sides have once the A side is chosen.
TEST(AtomClassifierGroups, TermSymbolsAndCommonSymbols)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    const Symbol *sx = m.make_symbol("x", m.int_type), *sy = m.make_symbol("y", m.int_type);
    const Symbol *f = m.make_symbol("f", m.get_function_type({m.int_type}, m.int_type));
    const Term_ *x = m.make_constant(sx), *y = m.make_constant(sy);
    const Term_ *fx = m.make_uninterpreted_function(f, {x});
    const Term_ *eq = m.make_equal(fx, m.make_uninterpreted_function(f, {fx})), *leq = m.make_leq(x, y);
    itp::AtomClassifier c;
    c.solver = &s;
    auto symbols = [&](const Term_ *t) {
        const auto &syms = c.get_term_symbols(t);
        return std::set<const Symbol *>(syms.begin(), syms.end());
    };
    EXPECT_EQ(symbols(eq), (std::set<const Symbol *>{eq->symbol, f, sx}));
    EXPECT_EQ(symbols(leq), (std::set<const Symbol *>{leq->symbol, sx, sy}));
    EXPECT_EQ(symbols(eq), (std::set<const Symbol *>{eq->symbol, f, sx}));
    int va = -1, vb = -1;
    s.make_proxy(eq, &va);
    s.make_proxy(leq, &vb);
    c.new_group_index();
    c.new_group_index();
    c.add_atom(va, 0);
    c.add_atom(vb, 1);
    c.add_atom(vb, 0);
    c.set_frontier(0);
    struct Case {
        const Symbol *symbol;
        bool check_interpreted, common;
    } cases[] = {
        {sx, false, true},           {sx, true, true},           {sy, false, true},
        {f, false, false},           {f, true, false},           {leq->symbol, false, true},
        {leq->symbol, true, true},   {eq->symbol, false, true},  {eq->symbol, true, false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(c.symbol_is_common(k.symbol, k.check_interpreted), k.common)
            << k.symbol->name << " " << k.check_interpreted;

    // Compatibility by the groups' own symbols: interpreted symbols count
    // only when asked to (group 1 has x <= y alone, not the equality).
    const Term_ *xy = m.make_equal(x, y);
    EXPECT_EQ(c.get_compatible_groups(xy, false), (std::vector<int>{0, 1}));
    EXPECT_EQ(c.get_compatible_groups(xy, true), (std::vector<int>{0}));
    EXPECT_EQ(c.get_compatible_groups(leq, true), (std::vector<int>{0, 1}));
    EXPECT_EQ(c.get_compatible_groups(fx, true), (std::vector<int>{0}));
    c.new_group_index();
    c.add_atom(vb, 2);
    EXPECT_TRUE(c.are_compatible(xy, leq, false));
    EXPECT_TRUE(c.are_compatible(xy, leq, true));
    EXPECT_EQ(c.get_compatible_groups(m.make_leq(y, x), true), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(c.get_compatible_groups(xy, true), (std::vector<int>{0}));
}

// A pre-added atom stays in its group through a pop, an added one leaves;
// a reset group is empty and has released its clauses; gc frees only the
// group clauses that nothing else holds.
TEST(AtomClassifierGroups, PreAddResetGroupAndGc)
{
    itp::AtomClassifier c;
    c.new_group_index();
    c.new_group_index();
    c.push_backtrack_point();
    c.pre_add_atom(3, 0);
    c.add_atom(4, 0);
    c.pop_backtrack_point();
    EXPECT_TRUE(c.has_atom(3, 0));
    EXPECT_FALSE(c.has_atom(4, 0));

    dpll::Clause *held = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{4, 7}, false, false);
    dpll::Clause *only = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{2, 9}, false, false);
    dpll::Clause *gone = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{6, 9}, false, false);
    c.add_clause(held, 1);
    c.add_clause(only, 1);
    only->destroy();
    c.add_clause(gone, 0);
    c.add_atom(5, 0);
    EXPECT_EQ(gone->refcount(), 2u);
    c.reset_group(0);
    EXPECT_EQ(gone->refcount(), 1u);
    EXPECT_FALSE(c.has_atom(3, 0));
    EXPECT_FALSE(c.has_atom(5));
    EXPECT_EQ(c.num_groups(), 2u);
    gone->destroy();

    c.set_A_groups({1});
    c.gc(false);
    EXPECT_TRUE(c.is_of_A(only));
    EXPECT_EQ(held->refcount(), 2u);
    c.gc(true);
    EXPECT_FALSE(c.is_of_A(only));
    EXPECT_TRUE(c.is_of_A(held));
    EXPECT_EQ(held->refcount(), 2u);

    // A clause its group holds already is not added again: a level that
    // repeats it leaves the group with the clause at its pop, and the
    // group holds one reference.
    c.push_backtrack_point();
    c.add_clause(held, 1);
    EXPECT_EQ(held->refcount(), 2u);
    c.pop_backtrack_point();
    EXPECT_TRUE(c.is_of_A(held));
    EXPECT_EQ(held->refcount(), 2u);
    held->destroy();
}

// A pop undoes what its level recorded: the level's selector atom leaves
// the selector set, a group made inside it is emptied but keeps its
// number, a clause added to an older group leaves it with its reference,
// and the symbols of an atom added twice inside the level (once pre-added
// and counted when its term exists, once again) are uncounted twice.
TEST(AtomClassifierGroups, PopUndoesTheLevel)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    const Symbol *sx = m.make_symbol("x", m.int_type);
    const Term_ *x = m.make_constant(sx), *y = m.make_constant(m.make_symbol("y", m.int_type));
    itp::AtomClassifier c;
    c.solver = &s;
    EXPECT_EQ(c.new_group_index(), 0);
    EXPECT_EQ(c.new_group_index(), 1);
    int kept = -1;
    s.make_proxy(m.make_leq(y, x), &kept);
    c.add_atom(kept, 0);
    c.add_btpoint_atom(40);
    dpll::Clause *old_group = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{4, 7}, false, false);
    dpll::Clause *new_group = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{2, 9}, false, false);

    c.push_backtrack_point();
    c.add_btpoint_atom(41);
    EXPECT_EQ(c.new_group_index(), 2);
    int v = s.next_var();
    c.cur_group = 1;
    c.pre_add_atom(v, -1);
    int w = -1;
    s.make_proxy(m.make_leq(x, m.make_number(3)), &w);
    ASSERT_EQ(w, v);
    c.add_atom(w, -1);
    c.add_atom(w, 1);
    c.add_clause(old_group, 0);
    c.add_clause(new_group, 2);
    c.add_atom(w, 2);
    EXPECT_EQ(old_group->refcount(), 2u);
    EXPECT_EQ(new_group->refcount(), 2u);
    c.set_A_groups({1});
    EXPECT_TRUE(c.term_is_A_pure(x));
    EXPECT_TRUE(c.btpoint_atoms.count(41));

    c.pop_backtrack_point();
    EXPECT_FALSE(c.btpoint_atoms.count(41));
    EXPECT_TRUE(c.btpoint_atoms.count(40));
    EXPECT_EQ(c.num_groups(), 3u);
    EXPECT_FALSE(c.has_atom(w));
    EXPECT_TRUE(c.has_atom(kept, 0));
    EXPECT_EQ(old_group->refcount(), 1u);
    EXPECT_EQ(new_group->refcount(), 1u);
    c.set_A_groups({1});
    EXPECT_FALSE(c.term_is_A_pure(x)) << "the symbols of the popped atom are still counted in its group";
    EXPECT_TRUE(c.term_is_B_pure(x));
    EXPECT_EQ(c.new_group_index(), 3);
    // What is done with no level open stays.
    c.add_clause(old_group, 0);
    c.pop_backtrack_point();
    EXPECT_TRUE(c.is_of_B(old_group));
    old_group->destroy();
    new_group->destroy();
}

// A clause that a group holds for good and that is added to it again inside
// a level: the second addition holds no reference and leaves no record, so
// the pop neither takes the clause out of its group nor leaves a reference
// that nothing releases.
TEST(AtomClassifierGroups, AClauseAddedAgainInsideALevelStaysInItsGroup)
{
    dpll::Clause *cl = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{4, 7}, false, false);
    {
        itp::AtomClassifier c;
        c.new_group_index();
        c.add_clause(cl, 0);
        c.add_clause(cl, 0);
        EXPECT_EQ(cl->refcount(), 2u);
        c.push_backtrack_point();
        c.add_clause(cl, 0);
        EXPECT_EQ(cl->refcount(), 2u);
        c.pop_backtrack_point();
        c.set_A_groups({});
        EXPECT_TRUE(c.is_of_B(cl)) << "the clause left the group that holds it for good";
        EXPECT_EQ(cl->refcount(), 2u);
    }
    EXPECT_EQ(cl->refcount(), 1u) << "the classifier kept a reference";
    cl->destroy();
}

// The selector of a popped level is an engine variable that the pop frees:
// the next atom takes its index, and it must be an atom of its group, not
// a selector, in the interpolants of later checks.
TEST_F(EnvItpFixture, InterpolantsAfterPushCheckPop)
{
    for (int family = 0; family < 3; ++family) {
        make(true);
        const Term_ *A = nullptr, *B = nullptr;
        if (family < 2) {
            const Type *ty = family == 0 ? m->real_type : m->int_type;
            const Term_ *x = m->make_constant(m->make_symbol("x", ty));
            A = m->make_leq(x, m->make_number(3));
            B = m->make_leq(m->make_number(5), x);
        } else {
            const Type *u = m->get_simple_type("U");
            const Term_ *a = m->make_constant(m->make_symbol("a", u));
            const Term_ *b = m->make_constant(m->make_symbol("b", u));
            const Term_ *cc = m->make_constant(m->make_symbol("c", u));
            A = m->make_and(m->make_equal(a, b), m->make_equal(b, cc));
            B = m->make_not(m->make_equal(a, cc));
        }
        int g1 = env->new_interpolation_group();
        env->set_interpolation_group(g1);
        env->assert_formula(A);
        env->push_backtrack_point();
        EXPECT_EQ(env->check(), 1);
        env->pop_backtrack_point();
        int g2 = env->new_interpolation_group();
        env->set_interpolation_group(g2);
        env->assert_formula(B);
        ASSERT_EQ(env->check(), 0);
        for (int side = 0; side < 2; ++side) {
            const Term_ *I = env->get_interpolant({side ? g2 : g1});
            const Term_ *a = side ? B : A, *b = side ? A : B;
            Configuration plain;
            Environment ea(&plain, m, false), eb(&plain, m, false);
            ea.assert_formula(m->make_and(a, m->make_not(I)));
            eb.assert_formula(m->make_and(I, b));
            EXPECT_EQ(ea.check(), 0) << "family " << family << " side " << side << ": " << I->to_str();
            EXPECT_EQ(eb.check(), 0) << "family " << family << " side " << side << ": " << I->to_str();
        }
    }
}

// The clausifier over the classifier sink: every variable of a formula
// (labels too) and every kept clause join the current group; atoms of an
// earlier formula join a later group as well; a pop of a level opened
// before the formula takes them out again; with no group a new atom fails
// before its variable exists.
TEST(AtomClassifierSink, GroupsOfAClausifiedFormula)
{
    TermManager m;
    Configuration cfg;
    cfg.proof_generation = true;
    DpllSolver s(&cfg.dpll, &m);
    itp::AtomClassifier c;
    c.solver = &s;
    DpllClauseSink dsink(&m, &s);
    itp::AtomClassifierSink sink(&m, &c, &dsink);
    TseitinCNFGenerator<itp::AtomClassifierSink> cnf(&m, &sink, false);
    auto b = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.bool_type)); };
    const Term_ *p = b("p"), *q = b("q"), *r = b("r");
    std::string msg;
    try {
        cnf(m.make_or(p, q));
    } catch (const Exception &e) {
        msg = e.what();
    }
    EXPECT_EQ(msg, "No interpolation group for atom: 0");
    EXPECT_EQ(s.next_var(), 0);
    c.cur_group = c.new_group_index();
    c.new_group_index();
    c.push_backtrack_point();
    cnf(m.make_or(m.make_and(p, q), r));
    int vars = s.next_var();
    ASSERT_GT(vars, 3) << "the conjunction gets a label";
    for (int v = 0; v < vars; ++v) EXPECT_TRUE(c.has_atom(v, 0)) << v;
    c.cur_group = 1;
    cnf(m.make_or(m.make_not(p), r));
    EXPECT_TRUE(c.has_atom(s.proxy_for_term(p), 1));
    EXPECT_TRUE(c.has_atom(s.proxy_for_term(r), 1));
    EXPECT_FALSE(c.has_atom(s.proxy_for_term(q), 1));
    c.set_A_groups({0});
    EXPECT_TRUE(c.atom_is_of_A(s.proxy_for_term(p)) && c.atom_is_of_B(s.proxy_for_term(p)));
    EXPECT_TRUE(c.has_atom(q));
    EXPECT_FALSE(c.has_atom(m.make_and(q, r)));
    c.pop_backtrack_point();
    for (int v = 0; v < vars; ++v) EXPECT_FALSE(c.has_atom(v)) << v;
}

// A theory atom classifier's surroundings: a term manager, an engine and
// an atom classifier over it, and integer constants.
struct TheoryAtomClassification : ::testing::Test {
    TermManager m;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &m};
    itp::AtomClassifier ac;
    TheoryAtomClassification() { ac.solver = &s; }
    const Term_ *c(const char *n) { return m.make_constant(m.make_symbol(n, m.int_type)); }
};

// The colours of a lemma's terms: a fresh classifier knows only true;
// symbols of one side, of both, mixed and unknown; interpreted symbols
// count only with the flag; a term if-then-else is looked up as a whole.
TEST_F(TheoryAtomClassification, Colours)
{
    using TC = itp::TheoryAtomClassifier;
    const Term_ *a = c("a"), *b = c("b"), *x = c("x"), *u = c("u");
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    TC tc(&ac);
    EXPECT_EQ(tc.classify_atom(m.true_term), TC::AB_COMMON);
    EXPECT_EQ(tc.classify(m.true_term, false), TC::AB_COMMON);
    EXPECT_EQ(tc.classify_atom(a), TC::UNKNOWN);
    EXPECT_EQ(tc.classify(a, false), TC::UNKNOWN);
    const Term_ *ite = m.make_term_ite(p, a, b);
    tc.add_A_atom(m.make_leq(a, x));
    tc.add_B_atom(m.make_leq(x, b));
    tc.add_B_atom(m.make_equal(ite, x));
    struct Case {
        const Term_ *t;
        bool interpreted;
        TC::status want;
    } cases[] = {
        {m.make_plus(a, x), false, TC::A_LOCAL},
        {m.make_plus(x, x), false, TC::AB_COMMON},
        {m.make_plus(a, b), false, TC::AB_MIXED},
        {m.make_plus(a, u), false, TC::UNKNOWN},
        {m.make_leq(a, x), true, TC::A_LOCAL},
        // The sum's symbol came with no recorded atom.
        {m.make_plus(x, x), true, TC::UNKNOWN},
        // The if-then-else is a B term as a whole; its branches do not
        // count, and p is recorded nowhere.
        {m.make_leq(ite, x), false, TC::B_LOCAL},
        {p, false, TC::UNKNOWN},
    };
    for (const Case &k : cases) EXPECT_EQ(tc.classify(k.t, k.interpreted), k.want) << k.t->to_str();
    EXPECT_EQ(tc.classify_symbol(a->symbol), TC::A_LOCAL);
    EXPECT_EQ(tc.classify_symbol(x->symbol), TC::AB_COMMON);
    EXPECT_EQ(tc.classify_symbol(p->symbol), TC::UNKNOWN);
    TC f = tc.flip();
    EXPECT_EQ(f.classify(m.make_plus(a, x), false), TC::B_LOCAL);
    EXPECT_EQ(f.classify(m.make_leq(ite, x), false), TC::A_LOCAL);
    TC ff = f.flip();
    for (const Case &k : cases) EXPECT_EQ(ff.classify(k.t, k.interpreted), k.want) << k.t->to_str();
    EXPECT_EQ(TC::to_str(7), "UNKNOWN");
    EXPECT_EQ(TC::to_str(TC::AB_MIXED), "AB_MIXED");
    // Rows s1, columns s2, in the order of the values.
    const TC::status table[5][5] = {
        {TC::A_LOCAL, TC::UNKNOWN, TC::A_LOCAL, TC::AB_MIXED, TC::UNKNOWN},
        {TC::UNKNOWN, TC::B_LOCAL, TC::B_LOCAL, TC::AB_MIXED, TC::UNKNOWN},
        {TC::A_LOCAL, TC::B_LOCAL, TC::AB_COMMON, TC::AB_MIXED, TC::UNKNOWN},
        {TC::AB_MIXED, TC::AB_MIXED, TC::AB_MIXED, TC::AB_MIXED, TC::AB_MIXED},
        {TC::UNKNOWN, TC::UNKNOWN, TC::UNKNOWN, TC::AB_MIXED, TC::UNKNOWN},
    };
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(TC::get_common_status(static_cast<TC::status>(i), static_cast<TC::status>(j)), table[i][j])
                << i << " " << j;
    TC one(&ac);
    one.add_A_atom(a);
    ::testing::internal::CaptureStdout();
    one.debug_dump();
    const std::string tn = m.true_term->symbol->name, tt = m.true_term->to_str();
    const std::string tid = std::to_string(m.true_term->id);
    // The A sets in bucket order, then the B sets.
    std::string dump = ::testing::internal::GetCapturedStdout();
    std::string tail = "\n\nSYMBOLS OF B:\n  " + tn + "\nTERMS OF B:\n  <" + tid + ">  " + tt + "\nEND TCLASSIFIER DUMP\n";
    EXPECT_EQ(dump.rfind("BEGIN TCLASSIFIER DUMP\nSYMBOLS OF A:\n", 0), 0u) << dump;
    ASSERT_GE(dump.size(), tail.size());
    EXPECT_EQ(dump.substr(dump.size() - tail.size()), tail) << dump;
    size_t terms = dump.find("TERMS OF A:\n");
    EXPECT_NE(dump.find("  a\n"), std::string::npos);
    EXPECT_LT(dump.find("  a\n"), terms);
    EXPECT_NE(dump.find("  <" + std::to_string(a->id) + ">  a\n", terms), std::string::npos) << dump;
}

// A lemma's clause: an atom of an A group and a B group goes to B; a
// selector literal contributes nothing; a mixed equality of no group is
// split with the flag, its A-pure argument on A.
TEST_F(TheoryAtomClassification, LemmaClauses)
{
    using TC = itp::TheoryAtomClassifier;
    const Term_ *a = c("a"), *b = c("b"), *x = c("x");
    int vboth = -1, va = -1, vb = -1, vmix = -1, vsel = -1;
    const Term_ *both = m.make_leq(x, m.make_number(1)), *at = m.make_leq(a, x), *bt = m.make_leq(x, b);
    const Term_ *mix = m.make_equal(a, b);
    s.make_proxy(both, &vboth);
    s.make_proxy(at, &va);
    s.make_proxy(bt, &vb);
    s.make_proxy(mix, &vmix);
    vsel = s.new_var();
    ac.new_group_index();
    ac.new_group_index();
    ac.add_atom(va, 0);
    ac.add_atom(vboth, 0);
    ac.add_atom(vb, 1);
    ac.add_atom(vboth, 1);
    ac.add_btpoint_atom(vsel);
    ac.set_A_groups({0});
    dpll::Clause *cl = dpll::Clause_new(
        false, 0,
        std::vector<dpll::Lit>{dpll::mk_lit(vboth), dpll::mk_lit(va, true), dpll::mk_lit(vmix), dpll::mk_lit(vsel)},
        false, false);
    TC plain(&ac);
    plain.add_clause(*cl, false);
    EXPECT_EQ(plain.classify_atom(both), TC::B_LOCAL);
    EXPECT_EQ(plain.classify_atom(at), TC::A_LOCAL);
    // Without the split, b came with no recorded atom.
    EXPECT_EQ(plain.classify(mix, false), TC::UNKNOWN);
    TC split(&ac);
    split.add_clause(*cl, true);
    EXPECT_EQ(split.classify(a, false), TC::A_LOCAL);
    EXPECT_EQ(split.classify(b, false), TC::B_LOCAL);
    EXPECT_FALSE(split.add_mixed_interface_equality(va));
    cl->destroy();
}


// A non-linear lemma interpolates to a constant: false when every atom is
// A's or common, true when every atom is B's; atoms of both sides, or of
// neither, are refused with the whole clause listed.
TEST_F(TheoryAtomClassification, NonLinearLemmaInterpolants)
{
    using TC = itp::TheoryAtomClassifier;
    const Term_ *a = c("a"), *b = c("b"), *x = c("x");
    const Term_ *both = m.make_leq(x, m.make_number(1)), *at = m.make_leq(a, x), *bt = m.make_leq(x, b);
    TC tc(&ac);
    tc.add_A_atom(both);
    tc.add_B_atom(both);
    tc.add_A_atom(at);
    tc.add_B_atom(bt);
    na::Interpolator itp(&m);
    EXPECT_EQ(itp.get_trivial_interpolant(&tc, {TheoryLit(both, true)}), m.false_term);
    EXPECT_EQ(itp.get_trivial_interpolant(&tc, {TheoryLit(both, false), TheoryLit(at, true)}), m.false_term);
    EXPECT_EQ(itp.get_trivial_interpolant(&tc, {TheoryLit(bt, false), TheoryLit(both, true)}), m.true_term);
    const Term_ *unknown = m.make_leq(c("u"), x);
    struct Row {
        na::Clause clause;
        std::string message;
    } rows[] = {
        {{TheoryLit(at, true), TheoryLit(bt, false)},
         "uncolorable NA lemma: [ (not " + at->to_str() + ") " + bt->to_str() + " ]"},
        {{TheoryLit(unknown, false)}, "uncolorable NA lemma: [ " + unknown->to_str() + " ]"},
    };
    for (const Row &r : rows) {
        std::string what;
        try {
            itp.get_trivial_interpolant(&tc, r.clause);
        } catch (const Exception &e) {
            what = e.what();
        }
        EXPECT_EQ(what, r.message);
    }
}

} // namespace
} // namespace trux
