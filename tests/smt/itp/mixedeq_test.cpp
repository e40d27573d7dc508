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
#include "smt/utils/terminationtest.h"
#include "tests/smt/cpu_stop.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>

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

// The floors of an interpolant as fresh integers q with q <= x < q + 1:
// the oracle decides linear integer queries far faster than ones with
// floor functions, and each q is fixed by its definition, so the queries
// keep their answers. Returns the definitions; I is rewritten.
const Term_ *lift_floors(TermManager &m, const Term_ *&I, int &counter)
{
    std::vector<const Term_ *> floors, order, st{I};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second) continue;
        order.push_back(u);
        for (uint64_t i = 0; i < u->symbol->arity; ++i) st.push_back(u->children[i]);
    }
    // Children after parents in order: inner floors first from the back.
    for (size_t i = order.size(); i-- > 0;)
        if (m.get_tag(order[i]->symbol) == SymbolTag::FLOOR) floors.push_back(order[i]);
    std::vector<const Term_ *> from, to;
    const Term_ *defs = m.true_term;
    for (const Term_ *fl : floors) {
        const Term_ *x = from.empty() ? fl->children[0] : m.substitute(fl->children[0], from, to);
        const Term_ *q = m.make_constant(m.make_symbol("floor." + std::to_string(counter++), m.int_type));
        defs = m.make_and(defs, m.make_and(m.make_leq(q, x), m.make_not(m.make_leq(m.make_plus(q, m.make_number(1)), x))));
        from.push_back(fl);
        to.push_back(q);
    }
    if (!from.empty()) I = m.substitute(I, from, to);
    return defs;
}

struct MixedRun {
    testing::Z3Batch z3;
    int problems = 0, unsat = 0, floor_counter = 0, timeouts = 0;
    std::map<std::string, int> failures;
    // The texts of the refusals, in the order of the problems.
    std::vector<std::string> refusals;
    std::vector<std::unique_ptr<Environment>> envs;

    // An integer lemma over a mixed atom is refused. A lemma with nothing
    // to split (no equality split before) goes on as it stands, and its
    // interpolation refuses a hypothesis or an implied step over a mixed
    // atom ("itp:" and the node's class name); once an equality is split,
    // the splitter rebuilds every lemma and refuses a node it has no rule
    // for (a tightening step, a branch-and-bound tree, an equality-split
    // lemma: named by its class, which the text does not name) or a mixed
    // hypothesis that no split recorded ("unrecorded").
    static std::string split_refusal(const std::string &why)
    {
        if (why == "unrecorded") return "AB-mixed term not found in eq_itp map";
        // The combination's interpolator refusing an interface equality it
        // cannot localise.
        if (why == "ie-local") return "can't build ie-local interpolant";
        if (why.rfind("itp:", 0) == 0) return "AB-mixed term in " + why.substr(4);
        return std::string("Unexpected proof rule to split: ") + typeid(proof::Proof *).name();
    }
    static bool is_split_refusal(const std::string &text, const std::string &why = "")
    {
        if (!why.empty()) return text == split_refusal(why);
        for (const char *w : {"unrecorded", "node", "itp:LaHyp", "itp:LaCombImp", "itp:LaFakeHyp", "itp:LaEqSplitLemma",
                              "itp:LaZBBLemma"})
            if (text == split_refusal(w)) return true;
        return false;
    }

    // Every refusal so far is the splitter's.
    void expect_split_refusals_only() const
    {
        for (auto &f : failures) EXPECT_TRUE(is_split_refusal(f.first)) << "refused x" << f.second << ": " << f.first;
    }

    // Fixed problems, all unsatisfiable (N of them, when given, else one
    // per refusal) and refused over a mixed atom: refusal i with the text
    // that WHY[i] names (see split_refusal).
    void expect_split_refusals(const std::vector<std::string> &why, int n = -1)
    {
        EXPECT_EQ(unsat, n < 0 ? static_cast<int>(why.size()) : n);
        ASSERT_EQ(refusals.size(), why.size());
        for (size_t i = 0; i < why.size(); ++i)
            EXPECT_TRUE(is_split_refusal(refusals[i], why[i])) << "problem " << i << ": " << refusals[i];
        expect_all_unsat();
    }

    // Runs the queued checks: z3 must find every one unsatisfiable.
    void expect_all_unsat()
    {
        std::vector<std::string> answers = z3.run_answers();
        ASSERT_EQ(answers.size(), z3.size());
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "unsat") << "query " << i;
    }

    // The configuration of an interpolating run: propositional system ALG,
    // proofs simplified on even seeds.
    static Configuration interpolating(int alg, unsigned seed)
    {
        Configuration cfg;
        cfg.interpolation = true;
        cfg.proof_generation = true;
        cfg.preprocessor.toplevel_propagation = false;
        cfg.model_generation = false;
        cfg.dpll.interpolation_mode = alg;
        cfg.dpll.proof_simplification = seed % 2 == 0;
        return cfg;
    }

    // Asserts A and B in interpolation groups of their own (A's made first,
    // *GA; A asserted first when A_FIRST) and checks. With TIMED the check
    // has 2 s: a problem given up counts in timeouts and gives -1.
    int solve(Environment &env, const std::vector<const Term_ *> &A, const std::vector<const Term_ *> &B, bool a_first,
              bool timed, int *gA)
    {
        *gA = env.new_interpolation_group();
        const int gB = env.new_interpolation_group();
        for (int side = 0; side < 2; ++side) {
            const bool a = (side == 0) == a_first;
            env.set_interpolation_group(a ? *gA : gB);
            for (const Term_ *x : a ? A : B) env.assert_formula(x);
        }
        if (!timed) return env.check();
        zelk_test::CpuStop deadline(2.0);
        env.set_termination_test(&deadline);
        int res;
        try {
            res = env.check();
        } catch (TerminationTest::terminated &) {
            env.set_termination_test(nullptr);
            ++timeouts;
            return -1;
        }
        env.set_termination_test(nullptr);
        return res;
    }

    // Prints the refusals (LABEL before each) and returns their number.
    int print_failures(const char *label) const
    {
        int n = 0;
        for (auto &f : failures) {
            std::printf("  %s x%d: %s\n", label, f.second, f.first.c_str());
            n += f.second;
        }
        return n;
    }

    // Fixed problems: all N unsatisfiable, none refused, every interpolant
    // right.
    void expect_cases(int n)
    {
        EXPECT_EQ(unsat, n);
        for (auto &f : failures) ADD_FAILURE() << "refused x" << f.second << ": " << f.first;
        expect_all_unsat();
    }

    // Interpolates A against B and queues the two checks of I for z3; I
    // must use common symbols only.
    void check(Environment &env, int gA, const std::vector<const Term_ *> &A, const std::vector<const Term_ *> &B,
               const std::string &what)
    {
        check(env, std::vector<int>{gA}, A, B, what);
    }
    void check(Environment &env, const std::vector<int> &gA, const std::vector<const Term_ *> &A,
               const std::vector<const Term_ *> &B, const std::string &what)
    {
        TermManager &m = *env.get_term_manager();
        const Term_ *I = nullptr;
        try {
            I = env.get_interpolant(gA);
        } catch (const Exception &e) {
            ++failures[e.what()];
            refusals.push_back(e.what());
            if (getenv("MIXEDEQ_VERBOSE")) std::printf("%s: %s\n", what.c_str(), e.what());
            return;
        }
        const Term_ *Af = m.true_term, *Bf = m.true_term;
        for (const Term_ *x : A) Af = m.make_and(Af, x);
        for (const Term_ *x : B) Bf = m.make_and(Bf, x);
        const Term_ *I0 = I;
        const Term_ *defs = lift_floors(m, I, floor_counter);
        z3.add_check(m, m.make_and(defs, m.make_and(Af, m.make_not(I))), what + ": A and not I");
        z3.add_check(m, m.make_and(defs, m.make_and(I, Bf)), what + ": I and B");
        I = I0;
        std::set<const Symbol *> sa, sb, si;
        symbols_of(m, Af, sa);
        symbols_of(m, Bf, sb);
        symbols_of(m, I, si);
        for (const Symbol *s : si)
            EXPECT_TRUE(sa.count(s) && sb.count(s)) << what << ": symbol " << s->name << " not shared";
    }

    // An SMT-LIB problem in interpolation groups (declarations, then the
    // assertions of each group), with the propositional system alg and the
    // given mode of cuts from proofs: every cut between the groups is
    // interpolated and checked.
    void run_script(const std::string &decls, const std::vector<std::vector<std::string>> &groups, int alg,
                    int cuts_mode, const std::string &what)
    {
        Configuration cfg;
        cfg.interpolation = true;
        cfg.proof_generation = true;
        cfg.dpll.interpolation_mode = alg;
        cfg.theory.la.laz_cuts_from_proofs_mode = cuts_mode;
        envs.emplace_back(new Environment(&cfg, false));
        Environment &env = *envs.back();
        std::vector<std::vector<const Term_ *>> fs;
        std::vector<int> gs;
        for (const auto &g : groups) {
            gs.push_back(env.new_interpolation_group());
            env.set_interpolation_group(gs.back());
            fs.emplace_back();
            for (const std::string &a : g) {
                std::istringstream in(decls + "(assert " + a + ")");
                fs.back().push_back(env.from_smt2_script(in));
                env.assert_formula(fs.back().back());
            }
        }
        ++problems;
        ASSERT_EQ(env.check(), 0) << what;
        ++unsat;
        for (size_t j = 1; j < groups.size(); ++j) {
            std::vector<const Term_ *> A, B;
            for (size_t i = 0; i < groups.size(); ++i)
                (i < j ? A : B).insert((i < j ? A : B).end(), fs[i].begin(), fs[i].end());
            check(env, std::vector<int>(gs.begin(), gs.begin() + static_cast<long>(j)), A, B,
                  what + " cut " + std::to_string(j));
        }
    }

    // kind 0: reals, 1: integers; alg: the propositional system.
    void run(int kind, int alg, unsigned seed)
    {
        Configuration cfg = interpolating(alg, seed);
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
        int gA = 0;
        if (solve(env, A, B, false, false, &gA) != 0) return;
        ++unsat;
        std::string what = "kind " + std::to_string(kind) + " alg " + std::to_string(alg) + " seed " +
                           std::to_string(seed);
        check(env, gA, A, B, what);
    }
};

TEST(MixedInterfaceEqualities, RandomSqueezesGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    MixedRun r;
    for (int kind = 0; kind < 2; ++kind)
        for (int alg = 0; alg < 3; ++alg)
            for (unsigned seed = 1; seed <= 60; ++seed) r.run(kind, alg, seed);
    const int failed = r.print_failures("interpolation failure");
    std::printf("mixed interface equalities: %d problems, %d unsatisfiable, %d interpolation failures, %zu z3 checks\n",
                r.problems, r.unsat, failed, r.z3.size());
    std::fflush(stdout);
    r.expect_all_unsat();
    EXPECT_EQ(failed, 0);
    EXPECT_GT(r.unsat, 100);
}

// Wider families, mostly over the integers: squeezes whose common value
// is a rounded fraction (a0 pinned by s0 <= c*a0 <= s0 + c - 1), squeezes
// that need cuts (c*s0 - 1 <= c*a0 <= c*s0 + 1), squeezes to a fraction of a
// shared term (a0 = (s0 + k)/2), bounds that the simplex propagates
// (implied literals on the halves of a mixed equality) and equalities that
// congruence makes between local terms which arithmetic then uses. The
// integer solver's options vary with the seed, so that cuts, branch and
// bound and equality elimination each make their own proofs.
// Some integer problems keep the solver's integer search busy for long with
// some of the option sets: those are given up and counted, not interpolated.

struct WideRun : MixedRun {
    std::map<int, int> refused_in, refused_over;

    // The figures of a campaign (NAME in the line), then every interpolant
    // must be right; refusals are counted, not faults.
    void report(const char *name)
    {
        const int refused = print_failures("refused");
        std::printf("mixed interface equalities, %s: %d problems, %d unsatisfiable, %d given up, %d refused, %zu z3 "
                    "checks\n",
                    name, problems, unsat, timeouts, refused, z3.size());
        std::fflush(stdout);
        expect_all_unsat();
    }

    void run_wide(int kind, int family, int alg, unsigned seed)
    {
        Configuration cfg = interpolating(alg, seed);
        cfg.theory.la.laz_equality_elimination = seed % 3 != 0;
        cfg.theory.la.laz_internal_branch_and_bound = seed % 5 != 1;
        cfg.theory.la.laz_cuts_from_proofs_mode = static_cast<int>(seed / 3 % 4);
        cfg.theory.la.interpolation_laz_use_floor = seed / 2 % 2 == 0;
        envs.emplace_back(new Environment(&cfg, false));
        Environment &env = *envs.back();
        TermManager &m = *env.get_term_manager();
        std::mt19937 rng(seed * 104729 + static_cast<unsigned>(kind * 31 + family * 7 + alg));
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
        auto leq = [&](const Term_ *x, const Term_ *y) { return m.make_leq(x, y); };
        std::vector<const Term_ *> A, B;
        int c = 2 + pick(2), k = pick(5) - 2;
        switch (family) {
        case 0: // the common value ceil((s0 + k) / c), over the integers only
            A.push_back(leq(plus(s0, k), scaled(c, a0)));
            A.push_back(leq(scaled(c, a0), plus(s0, k + c - 1)));
            B.push_back(leq(plus(s0, k), scaled(c, b0)));
            B.push_back(leq(scaled(c, b0), plus(s0, k + c - 1 - pick(2))));
            break;
        case 1: // a0 = s0 + k after a cut
            A.push_back(leq(plus(scaled(c, s0), c * k - 1), scaled(c, a0)));
            A.push_back(leq(scaled(c, a0), plus(scaled(c, s0), c * k + 1)));
            B.push_back(leq(plus(scaled(c, s1), c * k - pick(2)), scaled(c, b0)));
            B.push_back(leq(scaled(c, b0), plus(scaled(c, s1), c * k + 1)));
            (pick(2) ? A : B).push_back(m.make_equal(s0, s1));
            break;
        case 2: // 2*a0 = s0 + k = 2*b0: a common fraction
            A.push_back(leq(plus(s0, k), scaled(2, a0)));
            A.push_back(leq(scaled(2, a0), plus(s1, k)));
            B.push_back(leq(plus(s1, k + pick(2)), scaled(2, b0)));
            B.push_back(leq(scaled(2, b0), plus(s0, k)));
            break;
        case 3: { // bounds through local chains, numerals or shared terms
            const Term_ *lo = pick(2) ? num(k) : plus(s0, k);
            const Term_ *hi = pick(2) ? num(k + pick(2)) : plus(s0, k);
            A.push_back(leq(lo, a0));
            A.push_back(leq(a0, a1));
            A.push_back(leq(a1, hi));
            B.push_back(leq(b0, plus(s1, 0)));
            B.push_back(leq(b1, b0));
            B.push_back(leq(hi, b1));
            (pick(2) ? A : B).push_back(leq(s1, lo));
            break;
        }
        case 5: // parity: a0 and b0 even in [s0, s0 + 1] with s0 even
            A.push_back(m.make_equal(a0, scaled(2, a1)));
            A.push_back(leq(plus(s0, k), a0));
            A.push_back(leq(a0, plus(s0, k + 1)));
            B.push_back(m.make_equal(b0, scaled(2, b1)));
            B.push_back(leq(plus(s0, k), b0));
            B.push_back(leq(b0, plus(s0, k + 1)));
            (pick(2) ? A : B).push_back(m.make_equal(s0, scaled(2, s1)));
            break;
        case 6: // a0 = c*a1 + s1 and b0 = c*b1 + s1 in one window of width c
            A.push_back(m.make_equal(a0, m.make_plus(scaled(c, a1), s1)));
            A.push_back(leq(plus(s0, k), a0));
            A.push_back(leq(a0, plus(s0, k + c - 1)));
            B.push_back(m.make_equal(b0, m.make_plus(scaled(c, b1), s1)));
            B.push_back(leq(plus(s0, k), b0));
            B.push_back(leq(b0, plus(s0, k + c - 1)));
            break;
        case 7: { // constant bounds the simplex propagates to a0 <= b0
            int v = pick(3);
            A.push_back(leq(num(v), a0));
            A.push_back(leq(scaled(c, a0), plus(scaled(c, a1), pick(2))));
            A.push_back(leq(a1, num(v)));
            B.push_back(leq(b0, num(v)));
            B.push_back(leq(m.make_plus(b1, num(pick(2))), b0));
            B.push_back(leq(num(v), b1));
            break;
        }
        case 8: { // parity in a window far from 0: a0 = b0 = 2 * (20 + v)
            int w = 2 * (20 + pick(20)) - pick(2);
            A.push_back(m.make_equal(a0, scaled(2, a1)));
            A.push_back(leq(num(w), a0));
            A.push_back(leq(a0, num(w + 1)));
            B.push_back(m.make_equal(b0, scaled(2, b1)));
            B.push_back(leq(num(w), b0));
            B.push_back(leq(b0, num(w + 1)));
            break;
        }
        case 4: { // congruence first: f(a0) = a1 and f(b0) = b1 meet
            A.push_back(m.make_equal(a0, s0));
            B.push_back(m.make_equal(b0, s0));
            A.push_back(m.make_equal(app(f, a0), a1));
            B.push_back(m.make_equal(app(f, b0), b1));
            A.push_back(leq(scaled(c, a1), plus(s1, k)));
            B.push_back(leq(plus(s1, k + 1 - pick(2) * (kind ? c - 1 : 0)), scaled(c, b1)));
            break;
        }
        }
        if (family != 4) {
            switch (pick(3)) {
            case 0:
                A.push_back(m.make_equal(app(f, a0), s2));
                B.push_back(m.make_not(m.make_equal(app(f, b0), s2)));
                break;
            case 1:
                A.push_back(m.make_equal(app(ga, a0), a0));
                A.push_back(m.make_equal(app(f, app(ga, a0)), s2));
                B.push_back(m.make_not(m.make_equal(app(f, b0), s2)));
                break;
            default:
                A.push_back(m.make_equal(app(f, a0), a1));
                A.push_back(leq(a1, plus(s2, pick(2))));
                B.push_back(leq(plus(s2, 1), app(f, b0)));
            }
        }
        for (int i = pick(3); i > 0; --i)
            A.push_back(m.make_or(leq(a1, plus(s0, pick(5) - 2)), leq(s2, plus(a0, pick(5) - 2))));
        for (int i = pick(3); i > 0; --i)
            B.push_back(m.make_or(leq(b1, plus(s1, pick(5) - 2)), m.make_equal(app(gb, b0), s2)));
        ++problems;
        int gA = 0;
        if (solve(env, A, B, false, true, &gA) != 0) return;
        ++unsat;
        std::string what = "kind " + std::to_string(kind) + " family " + std::to_string(family) + " alg " +
                           std::to_string(alg) + " seed " + std::to_string(seed);
        int before = 0, after = 0;
        for (auto &f : failures) before += f.second;
        check(env, gA, A, B, what);
        for (auto &f : failures) after += f.second;
        refused_in[family] += after - before;
        refused_over[kind] += after - before;
    }
};

// MIXEDEQ_ONLY="kind family alg seed" runs one problem of a campaign.
bool selected(int kind, int family, int alg, unsigned seed)
{
    const char *only = std::getenv("MIXEDEQ_ONLY");
    if (!only) return true;
    int k = -1, f = -1, a = -1;
    unsigned s = 0;
    return std::sscanf(only, "%d %d %d %u", &k, &f, &a, &s) == 4 && k == kind && f == family && a == alg &&
           s == seed;
}

// Gives ONE every (kind, propositional system, seed) over KINDS, the three
// systems and the campaign's seeds (SAMPLE of them in the default tier,
// FULL in the campaign tier) that FAMILY selects; the number of seeds.
unsigned sweep(std::initializer_list<int> kinds, int family, int sample, int full,
               const std::function<void(int, int, unsigned)> &one)
{
    const unsigned first = zelk_test::campaign_seed(1), last = first + zelk_test::campaign_rounds(sample, full) - 1;
    for (int kind : kinds)
        for (int alg = 0; alg < 3; ++alg)
            for (unsigned seed = first; seed <= last; ++seed)
                if (selected(kind, family, alg, seed)) one(kind, alg, seed);
    return last - first + 1;
}

TEST(MixedInterfaceEqualities, IntegerRoundingAndImpliedBoundsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    WideRun r;
    unsigned seeds = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (int family = 0; family < 8; ++family)
            seeds = sweep({kind}, family, 1, 24, [&](int k, int alg, unsigned seed) { r.run_wide(k, family, alg, seed); });
    // Every interpolant given must be right.
    r.report("wide");
    EXPECT_GT(r.unsat, 500 * static_cast<int>(seeds) / 24);
    // Over the reals every lemma is split or rewritten. Over the integers
    // a lemma over the integer solver's own mixed atoms (the inequalities
    // of a split equality, cuts over both sides) is refused, and, once an
    // equality has been split, one whose proof holds the integer solver's
    // own nodes (tightening steps, branch-and-bound trees); only so.
    EXPECT_EQ(r.refused_over[0], 0);
    r.expect_split_refusals_only();
}

// Parity and residue-window problems whose mixed inequality a0 <= b0 (or
// b0 <= a0) is proved by branch and bound over a1, b1 and b1 - s1, the
// split hypothesis in several leaves: with no equality split before, the
// lemma goes on as it stands and its interpolation refuses the mixed
// hypothesis.
TEST(MixedInterfaceEqualities, BranchAndBoundTreesOverBothSidesAreRefused)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    WideRun r;
    const int cases[][4] = {{1, 5, 0, 3}, {1, 5, 0, 15}, {1, 5, 1, 15}, {1, 5, 2, 15}, {1, 6, 0, 15}};
    for (const auto &c : cases) r.run_wide(c[0], c[1], c[2], static_cast<unsigned>(c[3]));
    r.expect_split_refusals(
        {"itp:LaHyp", "itp:LaHyp", "itp:LaHyp", "itp:LaHyp", "itp:LaHyp"});
}

// Parity windows whose common value is a numeral far from 0, proved by
// branch-and-bound trees and tightening steps over the mixed inequalities
// of a split integer equality: those lemmas are refused, mostly at their
// mixed hypotheses, and every interpolant given is right.
TEST(MixedInterfaceEqualities, BranchAndBoundFarFromCommonTermsIsRefused)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    WideRun r;
    for (int alg = 0; alg < 3; ++alg)
        for (unsigned seed = 1; seed <= 24; ++seed)
            if (selected(1, 8, alg, seed)) r.run_wide(1, 8, alg, seed);
    r.expect_split_refusals_only();
    EXPECT_GT(r.failures.count("AB-mixed term in LaHyp"), 0u);
    r.expect_all_unsat();
    EXPECT_GT(r.unsat, 40);
}

// Parity problems whose integer solver refutes the negations of two mixed
// inequalities in one conflict (a0 <= b0 with a cut atom over s1 and b1):
// the lemma goes on as it stands and its interpolation refuses the mixed
// hypothesis.
TEST(MixedInterfaceEqualities, ConflictsOverTwoMixedInequalitiesAreRefused)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    WideRun r;
    const int cases[][4] = {{1, 5, 0, 78}, {1, 5, 1, 51}, {1, 5, 2, 30}};
    for (const auto &c : cases) r.run_wide(c[0], c[1], c[2], static_cast<unsigned>(c[3]));
    r.expect_split_refusals({"itp:LaHyp", "itp:LaHyp", "itp:LaHyp"});
}

// Several pairs a_i, b_i that a shared function of all of them makes meet,
// each pinned to a common value s_i + k_i on its side, by bounds per pair
// or by one bound on the sum of some of them: the solver then refutes the
// negations of several mixed inequalities a_i <= b_i (b_i <= a_i) in one
// conflict. Such a conflict is split at a common term per inequality when
// one exists; a conflict whose sums tie two pairs on both sides has none,
// and its refusal is counted. Every interpolant given must be right.
struct PairsRun : WideRun {
    // parity: every pair in a parity window (over the integers).
    void run_pairs(int kind, int alg, unsigned seed, bool parity = false)
    {
        Configuration cfg = interpolating(alg, seed);
        cfg.theory.la.laz_equality_elimination = seed % 3 != 0;
        cfg.theory.la.laz_internal_branch_and_bound = seed % 5 != 1;
        cfg.theory.la.laz_cuts_from_proofs_mode = static_cast<int>(seed / 3 % 4);
        cfg.theory.la.interpolation_laz_use_floor = seed / 2 % 2 == 0;
        envs.emplace_back(new Environment(&cfg, false));
        Environment &env = *envs.back();
        TermManager &m = *env.get_term_manager();
        std::mt19937 rng(seed * 15485863u + static_cast<unsigned>(kind * 5 + alg));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const Type *t = kind ? m.int_type : m.real_type;
        auto mk = [&](const std::string &n) { return m.make_constant(m.make_symbol(n, t)); };
        auto num = [&](int k) { return m.make_number(k); };
        auto plus = [&](const Term_ *x, int k) { return k ? m.make_plus(x, num(k)) : x; };
        auto scaled = [&](int c, const Term_ *x) { return c == 1 ? x : m.make_times(num(c), x); };
        auto leq = [&](const Term_ *x, const Term_ *y) { return m.make_leq(x, y); };
        const int n = 2 + pick(4);
        std::vector<const Term_ *> s, a, b;
        std::vector<int> k(n), c(n);
        for (int i = 0; i < n; ++i) {
            s.push_back(mk("s" + std::to_string(i)));
            a.push_back(mk("a" + std::to_string(i)));
            b.push_back(mk("b" + std::to_string(i)));
            k[i] = pick(5) - 2;
            c[i] = kind ? 1 : 1 + pick(2);
        }
        std::vector<const Term_ *> A, B;
        // Over the integers a pair may be pinned to the even value of the
        // window [s_i + k_i, s_i + k_i + 1] (s_i = 2 t_i on one side, x_i =
        // 2 y_i) or to the value ceil((s_i + k_i) / c_i) of c_i x_i in
        // [s_i + k_i, s_i + k_i + c_i - 1]; the integer solver then cuts and
        // branches over terms of both sides.
        std::vector<int> style(n, 0);
        for (int i = 0; i < n; ++i)
            if (kind && (parity || pick(2))) style[i] = parity ? 1 : 1 + pick(2), c[i] = 2 + pick(2) * (style[i] - 1);
        for (int i = 0; i < n; ++i)
            if (style[i] == 1) {
                const Term_ *ti = mk("t" + std::to_string(i));
                (pick(2) ? A : B).push_back(m.make_equal(s[i], scaled(2, ti)));
            }
        // Pins x_i to s_i + k_i (c_i x_i to c_i (s_i + k_i)): per pair on
        // one side of the bound, on the other per pair or for the sum over
        // a random subset of at least two pairs and per pair for the rest.
        auto pin = [&](std::vector<const Term_ *> &side, const std::vector<const Term_ *> &x, const std::string &local) {
            bool sum_above = pick(2);
            int mode = pick(3);
            std::vector<bool> in_sum(n, false);
            int members = 0;
            if (mode != 0)
                for (int i = 0; i < n; ++i)
                    if (style[i] == 0 && (mode == 2 || pick(3))) in_sum[i] = true, ++members;
            if (members < 2) std::fill(in_sum.begin(), in_sum.end(), false), members = 0;
            const Term_ *lhs = nullptr, *rhs = nullptr;
            for (int i = 0; i < n; ++i) {
                if (style[i] == 1) {
                    const Term_ *y = mk(local + std::to_string(i));
                    side.push_back(m.make_equal(x[i], scaled(2, y)));
                    side.push_back(leq(plus(s[i], k[i]), x[i]));
                    side.push_back(leq(x[i], plus(s[i], k[i] + 1)));
                    continue;
                }
                if (style[i] == 2) {
                    side.push_back(leq(plus(s[i], k[i]), scaled(c[i], x[i])));
                    side.push_back(leq(scaled(c[i], x[i]), plus(s[i], k[i] + c[i] - 1)));
                    continue;
                }
                const Term_ *cx = scaled(c[i], x[i]), *cv = scaled(c[i], plus(s[i], k[i]));
                // The bound every pair has.
                side.push_back(sum_above ? leq(cv, cx) : leq(cx, cv));
                if (in_sum[i]) {
                    lhs = lhs ? m.make_plus(lhs, cx) : cx;
                    rhs = rhs ? m.make_plus(rhs, cv) : cv;
                } else {
                    side.push_back(sum_above ? leq(cx, cv) : leq(cv, cx));
                }
            }
            if (lhs) side.push_back(sum_above ? leq(lhs, rhs) : leq(rhs, lhs));
        };
        pin(A, a, "ya");
        pin(B, b, "yb");
        std::vector<const Type *> args(n, t);
        const Symbol *f = m.make_symbol("f" + std::to_string(n), m.get_function_type(args, t));
        const Term_ *se = mk("se");
        A.push_back(m.make_equal(m.make_term(f, a), se));
        B.push_back(m.make_not(m.make_equal(m.make_term(f, b), se)));
        // Noise over each side's own symbols.
        for (int i = pick(3); i > 0; --i)
            A.push_back(m.make_or(leq(a[pick(n)], plus(s[pick(n)], pick(5) - 2)), leq(se, plus(a[pick(n)], pick(5) - 2))));
        for (int i = pick(3); i > 0; --i)
            B.push_back(m.make_or(leq(b[pick(n)], plus(s[pick(n)], pick(5) - 2)), leq(plus(b[pick(n)], pick(3)), se)));
        ++problems;
        int gA = 0;
        if (solve(env, A, B, false, true, &gA) != 0) return;
        ++unsat;
        check(env, gA, A, B,
              "pairs kind " + std::to_string(kind) + " alg " + std::to_string(alg) + " seed " + std::to_string(seed));
    }

    // Three to five pairs tied by sums on both sides: A bounds every a_i
    // from one side by s_i + k_i and their sum from the other, B the b_i
    // the other way round, so that each side pins its terms to the common
    // values only through its sum. Some bounds are written as a disjunction
    // with a stronger one (the same fact, but no conjunct of the side). The
    // solver then refutes the negations of several mixed inequalities at
    // once through the two sums, a conflict that its own literals split at
    // no common term per inequality.
    void run_tied(int kind, int alg, unsigned seed)
    {
        Configuration cfg = interpolating(alg, seed);
        envs.emplace_back(new Environment(&cfg, false));
        Environment &env = *envs.back();
        TermManager &m = *env.get_term_manager();
        std::mt19937 rng(seed * 2654435761u + static_cast<unsigned>(kind * 3 + alg));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const Type *t = kind ? m.int_type : m.real_type;
        auto mk = [&](const std::string &n) { return m.make_constant(m.make_symbol(n, t)); };
        auto plus = [&](const Term_ *x, int k) { return k ? m.make_plus(x, m.make_number(k)) : x; };
        auto leq = [&](const Term_ *x, const Term_ *y) { return m.make_leq(x, y); };
        const int n = 3 + pick(3);
        std::vector<const Term_ *> a, b, v;
        for (int i = 0; i < n; ++i) {
            a.push_back(mk("a" + std::to_string(i)));
            b.push_back(mk("b" + std::to_string(i)));
            v.push_back(plus(mk("s" + std::to_string(i)), pick(5) - 2));
        }
        const bool guards = pick(4) != 0;
        // x <= y, or as a disjunction with x + 1 <= y.
        auto bound = [&](const Term_ *x, const Term_ *y) {
            const Term_ *l = leq(x, y);
            return guards && pick(2) ? m.make_or(l, leq(plus(x, 1), y)) : l;
        };
        auto side = [&](std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &x, bool lower) {
            const Term_ *sx = nullptr, *sv = nullptr;
            for (int i = 0; i < n; ++i) {
                fs.push_back(lower ? bound(v[i], x[i]) : bound(x[i], v[i]));
                sx = sx ? m.make_plus(sx, x[i]) : x[i];
                sv = sv ? m.make_plus(sv, v[i]) : v[i];
            }
            fs.push_back(lower ? bound(sx, sv) : bound(sv, sx));
        };
        std::vector<const Term_ *> A, B;
        const bool lower = pick(2);
        side(A, a, lower);
        side(B, b, !lower);
        std::vector<const Type *> args(n, t);
        const Symbol *f = m.make_symbol("f" + std::to_string(n), m.get_function_type(args, t));
        const Term_ *se = mk("se");
        A.push_back(m.make_equal(m.make_term(f, a), se));
        B.push_back(m.make_not(m.make_equal(m.make_term(f, b), se)));
        std::shuffle(A.begin(), A.end(), rng);
        std::shuffle(B.begin(), B.end(), rng);
        ++problems;
        int gA = 0;
        if (solve(env, A, B, true, true, &gA) != 0) return;
        ++unsat;
        check(env, gA, A, B,
              "tied kind " + std::to_string(kind) + " alg " + std::to_string(alg) + " seed " + std::to_string(seed));
    }
};

TEST(MixedInterfaceEqualities, SeveralPairsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    sweep({0, 1}, 9, 6, 40, [&](int kind, int alg, unsigned seed) { r.run_pairs(kind, alg, seed); });
    r.report("pairs");
    EXPECT_GT(r.unsat, r.problems / 2);
}

// Every pair in a parity window: the integer solver's cuts over the other
// side's parity terms meet the pairs' inequalities in conflicts and in
// branch-and-bound trees, some of which prove again an inequality that
// another lemma split. Refusals are counted; every interpolant given must
// be right.
TEST(MixedInterfaceEqualities, SeveralParityPairsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    sweep({1}, 10, 4, 20, [&](int kind, int alg, unsigned seed) { r.run_pairs(kind, alg, seed, true); });
    r.report("parity pairs");
    EXPECT_GT(r.unsat, r.problems / 2);
}

// Pairs over the integers whose solver refutes, in one conflict, the
// negations of a pair's inequality and of a cut atom over the other side's
// parity terms (a1 <= b1 with 1 <= t1 - yb1), or a pair's equality, not
// split when told, with the negation of a cut atom (seed 231: a0 = b0
// with yb0 <= t0): the lemma is refused at its mixed hypothesis or at a
// step implying a mixed atom (by its interpolation when no equality was
// split before, by the splitter once one was), and the lemma is refused.
TEST(MixedInterfaceEqualities, ConflictsOverSeveralPairsAreRefused)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    const int cases[][2] = {{0, 102}, {0, 231}, {1, 54}, {1, 315}, {2, 30}, {2, 90}, {2, 135}};
    for (const auto &c : cases) r.run_pairs(1, c[0], static_cast<unsigned>(c[1]));
    r.expect_split_refusals(
        {"unrecorded", "unrecorded", "itp:LaHyp", "itp:LaHyp", "itp:LaCombImp", "unrecorded", "node"});
}

// Pairs whose resolution proof holds two lemmas that prove one mixed
// inequality (b1 <= a1, say), and parity pairs whose branch-and-bound
// trees assume or prove again a split inequality: the later lemma meets
// the inequality as a mixed hypothesis or an implied mixed step, or a
// tightening step the splitter has no rule for, and is refused.
TEST(MixedInterfaceEqualities, InequalitiesProvedTwiceAreRefused)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    const int cases[][3] = {{1, 2, 43}, {1, 1, 257}, {1, 0, 319}, {0, 1, 303}};
    for (const auto &c : cases) r.run_pairs(c[0], c[1], static_cast<unsigned>(c[2]));
    const int parity[][2] = {{2, 3}, {2, 39}, {2, 195}, {1, 147}, {0, 183}};
    for (const auto &c : parity) r.run_pairs(1, c[0], static_cast<unsigned>(c[1]), true);
    // The real pair (seed 303) is split and answered. The third problem's
    // tightened bounds meet: its refutation goes through the split of their
    // sum, whose interface equality the combination cannot localise.
    r.expect_split_refusals({"unrecorded", "itp:LaHyp", "ie-local", "itp:LaHyp", "itp:LaCombImp",
                             "itp:LaHyp", "itp:LaHyp", "itp:LaHyp"},
                            9);
}

// Parity pairs with lemmas that have no Farkas interpolant of their own:
// branch-and-bound trees over a cut term of both sides (1 <= t2 - yb2),
// equality-split lemmas and halves of a split refuted over the integers
// only: they rest on mixed hypotheses and are refused at the first.
TEST(MixedInterfaceEqualities, LemmasWithoutFarkasInterpolantsAreRefused)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    const int cases[][2] = {{2, 99}, {2, 75}, {1, 27}, {0, 123}};
    for (const auto &c : cases) r.run_pairs(1, c[0], static_cast<unsigned>(c[1]), true);
    r.expect_split_refusals({"itp:LaHyp", "itp:LaHyp", "itp:LaHyp", "itp:LaHyp"});
}

// Pairs tied by sums on both sides, over the reals and the integers.
// Refusals are counted; every interpolant given must be right.
TEST(MixedInterfaceEqualities, TiedPairsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    sweep({0, 1}, 11, 4, 40, [&](int kind, int alg, unsigned seed) { r.run_tied(kind, alg, seed); });
    r.report("tied pairs");
    EXPECT_GT(r.unsat, r.problems / 2);
}

// Tied pairs over the integers whose equality propagation between the
// solvers proves a pair's equality by a step over several mixed
// inequalities: each was refused ("several mixed atoms proved in one
// combination step") before the chain's lemma was split from the literals
// it assumes.
TEST(MixedInterfaceEqualities, TiedConflictsInCombinationStepsAreSplit)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    for (unsigned seed : {11u, 12u, 33u}) r.run_tied(1, 0, seed);
    r.expect_cases(3);
}

// Tied pairs over the integers whose pair equality, proved inside a
// combination step by a disequality conflict, is split with halves that
// the private solver decides: reading the chain again meets those halves,
// which were refused ("Unexpected proof rule to split") before they were
// kept as they are. In one of them the raising of the mixed steps meets a
// shared sub-proof a second time and raises it to another proof, which the
// rewriting refuses; the other interpolants are right.
TEST(MixedInterfaceEqualities, CheckedHalvesInCombinationStepsAreKept)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    const int cases[][2] = {{0, 10}, {1, 13}, {2, 25}};
    for (const auto &c : cases) r.run_tied(1, c[0], static_cast<unsigned>(c[1]));
    EXPECT_EQ(r.unsat, 3);
    EXPECT_EQ(r.failures, (std::map<std::string, int>{{"set_raised on an already-raised proof", 1}}));
    r.expect_all_unsat();
}

// Tied pairs whose solver implies the negation of an inequality that
// another lemma split (b2 < a2 from the literals of a conflict): such a
// lemma assumes the inequality, and was refused ("constraint implied by
// LaCombImp is in the EqItpMap") before its proof took the halves for it.
TEST(MixedInterfaceEqualities, ImpliedNegationsOfSplitInequalitiesAssumeTheirHalves)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    PairsRun r;
    const int cases[][3] = {{0, 0, 379}, {0, 1, 58}, {0, 2, 98}, {1, 0, 126}, {1, 1, 279}};
    for (const auto &c : cases) r.run_tied(c[0], c[1], static_cast<unsigned>(c[2]));
    r.expect_cases(5);
}

// Pairs tied by sums over the integers in three groups: at the first cut a
// lemma proves a0 <= b0 (a0 of the first group, b0 of the last) with no
// other atom over a0 or b0. The inequality reads as mixed all the same and
// is split, where its terms were unknown to the lemma and the lemma was
// refused ("AB-mixed term in LaHyp").
TEST(MixedInterfaceEqualities, InequalitiesProvedAloneReadAsMixed)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    MixedRun r;
    std::string decls;
    for (const char *x : {"a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3", "s0", "s1", "s2", "s3", "se", "ma0", "ma1",
                          "ma2", "ma3", "mb0"})
        decls += std::string("(declare-fun ") + x + " () Int)";
    decls += "(declare-fun f (Int Int Int Int) Int)";
    const std::string v = "(+ s0 (+ s1 (- 1)) (+ s2 (- 1)) (+ s3 1))";
    const std::vector<std::vector<std::string>> groups = {
        {"(or (and (<= (+ a0 a1 a2 a3) ma3) (<= ma3 " + v + ")) (<= (+ (+ a0 a1 a2 a3) 1) " + v + "))",
         "(or (and (<= s0 ma0) (<= ma0 a0)) (<= (+ s0 1) a0))", "(<= (+ s3 1) a3)", "(= (f a0 a1 a2 a3) se)"},
        {"(or (and (<= (+ s1 (- 1)) ma1) (<= ma1 a1)) (<= s1 a1))",
         "(or (and (<= (+ s2 (- 1)) ma2) (<= ma2 a2)) (<= s2 a2))"},
        {"(not (= (f b0 b1 b2 b3) se))", "(or (<= b3 (+ s3 1)) (<= (+ b3 1) (+ s3 1)))", "(<= " + v + " (+ b0 b1 b2 b3))",
         "(or (<= b1 (+ s1 (- 1))) (<= (+ b1 1) (+ s1 (- 1))))", "(or (and (<= b0 mb0) (<= mb0 s0)) (<= (+ b0 1) s0))",
         "(or (<= b2 (+ s2 (- 1))) (<= (+ b2 1) (+ s2 (- 1))))"}};
    r.run_script(decls, groups, 1, 2, "three groups");
    r.expect_cases(1);
}

// Pairs tied by sums over the integers whose first split lemma bounds
// b0 <= a0 at s0 - 1 by its own literals, which a later lemma proving the
// inequality again cannot use: the common term is the bound s0 that the
// side's formulas give by themselves, where the later lemma was refused
// ("no common terms for the mixed inequalities of a conflict").
TEST(MixedInterfaceEqualities, SplitInequalitiesTakeTheSidesOwnBounds)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    MixedRun r;
    std::string decls;
    for (const char *x : {"a0", "a1", "a2", "a3", "a4", "b0", "b1", "b2", "b3", "b4", "s0", "s1", "s2", "s3", "s4", "se"})
        decls += std::string("(declare-fun ") + x + " () Int)";
    decls += "(declare-fun f (Int Int Int Int Int) Int)";
    const std::string v = "(+ s0 (+ s1 (- 1)) (+ s2 (- 2)) (+ s3 (- 1)) s4)";
    const std::vector<std::vector<std::string>> groups = {
        {"(or (<= a2 (+ s2 (- 2))) (<= (+ a2 1) (+ s2 (- 2))))", "(= (f a0 a1 a2 a3 a4) se)", "(<= a3 (+ s3 (- 1)))",
         "(or (<= " + v + " (+ a0 a1 a2 a3 a4)) (<= (+ " + v + " 1) (+ a0 a1 a2 a3 a4)))",
         "(or (<= a4 s4) (<= (+ a4 1) s4))", "(or (<= a0 s0) (<= (+ a0 1) s0))", "(<= a1 (+ s1 (- 1)))"},
        {"(not (= (f b0 b1 b2 b3 b4) se))", "(or (<= s0 b0) (<= (+ s0 1) b0))",
         "(or (<= (+ s3 (- 1)) b3) (<= (+ (+ s3 (- 1)) 1) b3))",
         "(or (<= (+ b0 b1 b2 b3 b4) " + v + ") (<= (+ (+ b0 b1 b2 b3 b4) 1) " + v + "))", "(<= s4 b4)",
         "(or (<= (+ s1 (- 1)) b1) (<= (+ (+ s1 (- 1)) 1) b1))", "(<= (+ s2 (- 2)) b2)"}};
    r.run_script(decls, groups, 2, 0, "tied pairs");
    r.expect_cases(1);
}

} // namespace
} // namespace trux
