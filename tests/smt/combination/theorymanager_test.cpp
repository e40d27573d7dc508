// Equality with uninterpreted functions decided by the CDCL engine with the
// theory manager: random formulas over equalities and predicates of a few
// terms, checked against brute force (every assignment of the atoms, kept
// when it satisfies the formula and the naive closure finds it consistent).
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/euf/eufreference.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <random>

namespace trux {
namespace {

struct QfUfFixture : ::testing::Test {
    TermManager mgr;
    const Type *S = mgr.get_simple_type("S");
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({S}, S));
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({S, S}, S));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({S}, mgr.bool_type));
    std::vector<const Term_ *> atoms;

    QfUfFixture() { mgr.simplification_enabled = false; }

    const Term_ *c(const std::string &n) { return mgr.make_constant(mgr.make_symbol(n, S)); }

    void make_atoms(std::mt19937 &rng, int n)
    {
        std::vector<const Term_ *> pool = {c("a"), c("b"), c("c")};
        for (int i = 0; i < 4; ++i) {
            const Term_ *x = pool[rng() % pool.size()];
            pool.push_back(rng() % 2 ? mgr.make_uninterpreted_function(f, {x})
                                     : mgr.make_uninterpreted_function(g, {x, pool[rng() % pool.size()]}));
        }
        atoms.clear();
        while (static_cast<int>(atoms.size()) < n) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            const Term_ *t = rng() % 4 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y);
            if (t->symbol->arity == 0 || std::find(atoms.begin(), atoms.end(), t) != atoms.end())
                continue;
            atoms.push_back(t);
        }
    }

    const Term_ *random_formula(std::mt19937 &rng, int size)
    {
        std::vector<const Term_ *> pool(atoms.begin(), atoms.end());
        for (int i = 0; i < size; ++i) {
            const Term_ *a = pool[rng() % pool.size()], *b = pool[rng() % pool.size()];
            switch (rng() % 4) {
            case 0: pool.push_back(mgr.make_and(a, b)); break;
            case 1: pool.push_back(mgr.make_or(a, b)); break;
            case 2: pool.push_back(mgr.make_not(a)); break;
            default: pool.push_back(mgr.make_or(mgr.make_not(a), b)); break;
            }
        }
        return pool.back();
    }

    bool eval(const Term_ *t, uint32_t m) const
    {
        if (t->symbol == mgr.and_symbol) return eval(t->children[0], m) && eval(t->children[1], m);
        if (t->symbol == mgr.or_symbol) return eval(t->children[0], m) || eval(t->children[1], m);
        if (t->symbol == mgr.not_symbol) return !eval(t->children[0], m);
        for (size_t i = 0; i < atoms.size(); ++i)
            if (atoms[i] == t) return (m >> i) & 1;
        ADD_FAILURE() << "unknown term";
        return false;
    }

    bool consistent(uint32_t m)
    {
        std::vector<eufref::Lit> lits;
        for (size_t i = 0; i < atoms.size(); ++i) lits.push_back(eufref::Lit{atoms[i], ((m >> i) & 1) != 0});
        eufref::Reference r(mgr);
        return r.close(lits);
    }

    bool brute_force(const std::vector<const Term_ *> &fs)
    {
        for (uint32_t m = 0; m < (1u << atoms.size()); ++m) {
            bool ok = true;
            for (const Term_ *t : fs) ok = ok && eval(t, m);
            if (ok && consistent(m)) return true;
        }
        return false;
    }
};

TEST_F(QfUfFixture, RandomFormulasAgreeWithBruteForce)
{
    std::mt19937 rng(4242);
    int sat = 0, unsat = 0;
    for (int round = 0; round < 400; ++round) {
        make_atoms(rng, 4 + static_cast<int>(rng() % 5));
        Configuration cfg;
        DpllSolver s(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &s);
        s.set_theory_manager(&th);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        std::vector<const Term_ *> fs;
        int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k) {
            fs.push_back(random_formula(rng, 1 + static_cast<int>(rng() % 8)));
            gen(fs.back());
        }
        bool expect = brute_force(fs);
        ASSERT_EQ(s.solve(), expect) << "round " << round;
        (expect ? sat : unsat) += 1;
        if (expect) {
            // The Boolean model satisfies the formulas and its atoms are
            // consistent in the theory.
            uint32_t m = 0;
            for (size_t i = 0; i < atoms.size(); ++i) {
                int v = s.proxy_for_term(atoms[i]);
                if (v >= 0 && s.get_model_value(v) == l_True) m |= 1u << i;
            }
            for (const Term_ *t : fs) ASSERT_TRUE(eval(t, m)) << "round " << round;
            // Atoms the engine left unassigned do not occur in the formulas'
            // clauses, so any value of theirs consistent with the rest is
            // fine; require that one exists.
            bool found = false;
            for (uint32_t extra = 0; extra < (1u << atoms.size()) && !found; ++extra) {
                uint32_t mm = m;
                bool fits = true;
                for (size_t i = 0; i < atoms.size() && fits; ++i) {
                    int v = s.proxy_for_term(atoms[i]);
                    if (v >= 0 && s.get_model_value(v) != l_Undef) {
                        if (((extra >> i) & 1) != 0) fits = false;
                    } else if ((extra >> i) & 1) {
                        mm |= 1u << i;
                    }
                }
                found = fits && consistent(mm);
            }
            ASSERT_TRUE(found) << "round " << round;
        }
    }
    EXPECT_GT(sat, 40);
    EXPECT_GT(unsat, 40);
}

// Larger instances than brute force can enumerate, against z3. The sort is
// Int so that the oracle's printer can name it; no arithmetic occurs, so
// only equality and congruence matter.
TEST(QfUfOracle, LargerRandomInstancesAgreeWithZ3)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({I, I}, I));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({I}, mgr.bool_type));
    std::mt19937 rng(777);
    testing::Z3Batch z3;
    std::vector<bool> ours;
    for (int round = 0; round < 150; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 4; ++i) pool.push_back(mgr.make_constant(mgr.make_symbol("k" + std::to_string(i), I)));
        for (int i = 0; i < 6; ++i) {
            const Term_ *x = pool[rng() % pool.size()];
            pool.push_back(rng() % 2 ? mgr.make_uninterpreted_function(f, {x})
                                     : mgr.make_uninterpreted_function(g, {x, pool[rng() % pool.size()]}));
        }
        std::vector<const Term_ *> fp;
        for (int i = 0; i < 20; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            const Term_ *t = rng() % 5 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y);
            if (t->symbol->arity > 0) fp.push_back(t);
        }
        // A conjunction of random binary clauses over the atoms.
        auto lit = [&]() {
            const Term_ *a = fp[rng() % fp.size()];
            return rng() % 2 ? mgr.make_not(a) : a;
        };
        const Term_ *phi = mgr.make_or(lit(), lit());
        for (int k = 0; k < 12; ++k) phi = mgr.make_and(phi, rng() % 4 ? mgr.make_or(lit(), lit()) : lit());
        // The same answer with the SAT-level preprocessor off, once per
        // solve and at every simplification (theory atoms stay frozen).
        bool answer = false;
        for (int mode : {0, 1, 2}) {
            Configuration cfg;
            cfg.dpll.preprocessor.mode = mode;
            DpllSolver s(&cfg.dpll, &mgr);
            TheoryManager th(&cfg.theory, &mgr, &s);
            s.set_theory_manager(&th);
            DpllClauseSink sink(&mgr, &s);
            TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
            gen(phi);
            bool r = s.solve();
            if (mode == 0) {
                answer = r;
            } else {
                EXPECT_EQ(r, answer) << "round " << round << " preprocessor mode " << mode;
            }
        }
        ours.push_back(answer);
        z3.add_check(mgr, phi, "round " + std::to_string(round));
    }
    std::vector<std::string> answers = z3.run_answers();
    ASSERT_EQ(answers.size(), ours.size());
    int sat = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(answers[i], ours[i] ? "sat" : "unsat") << "round " << i;
        sat += ours[i];
    }
    EXPECT_GT(sat, 20) << "too few satisfiable instances to be a test";
    EXPECT_LT(sat, 130) << "too few unsatisfiable instances to be a test";
}

// Incremental use: formulas added inside backtrack points are dropped again
// on pop; every solve agrees with brute force over the formulas in scope.
TEST_F(QfUfFixture, BacktrackPointsAgreeWithBruteForce)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 150; ++round) {
        make_atoms(rng, 4 + static_cast<int>(rng() % 4));
        Configuration cfg;
        DpllSolver s(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &s);
        s.set_theory_manager(&th);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        std::vector<const Term_ *> fs;
        std::vector<size_t> marks;
        for (int step = 0; step < 8; ++step) {
            unsigned op = rng() % 4;
            if (op == 0) {
                s.push_backtrack_point();
                gen.push_backtrack_point();
                marks.push_back(fs.size());
            } else if (op == 1 && !marks.empty()) {
                gen.pop_backtrack_point();
                s.pop_backtrack_point();
                fs.resize(marks.back());
                marks.pop_back();
            } else {
                fs.push_back(random_formula(rng, 1 + static_cast<int>(rng() % 5)));
                gen(fs.back());
            }
            ASSERT_EQ(s.solve(), brute_force(fs)) << "round " << round << " step " << step;
        }
    }
}

// The classic congruence chain: a = b implies f^k(a) = f^k(b).
TEST_F(QfUfFixture, CongruenceChainIsUnsat)
{
    const Term_ *a = c("a"), *b = c("b"), *fa = a, *fb = b;
    for (int i = 0; i < 30; ++i) {
        fa = mgr.make_uninterpreted_function(f, {fa});
        fb = mgr.make_uninterpreted_function(f, {fb});
    }
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &mgr);
    TheoryManager th(&cfg.theory, &mgr, &s);
    s.set_theory_manager(&th);
    DpllClauseSink sink(&mgr, &s);
    TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
    gen(mgr.make_equal(a, b));
    gen(mgr.make_not(mgr.make_equal(fa, fb)));
    EXPECT_FALSE(s.solve());
}

// Diamond chains: (x_i = y_i & y_i = x_i+1) | (x_i = z_i & z_i = x_i+1) for
// i < n, with x_0 != x_n. Transitivity lemmas let the engine learn each
// x_i = x_i+1, so the conflicts grow linearly; without them they double
// with every diamond.
TEST_F(QfUfFixture, DiamondChainsNeedLinearlyManyConflicts)
{
    auto conflicts = [&](int n, bool lemmas) {
        Configuration cfg;
        DpllSolver s(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &s);
        s.set_theory_manager(&th);
        th.get_euf_solver()->set_transitivity_lemmas(lemmas);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        auto x = [&](int i) { return c("x" + std::to_string(i)); };
        for (int i = 0; i < n; ++i) {
            const Term_ *y = c("y" + std::to_string(i)), *z = c("z" + std::to_string(i));
            gen(mgr.make_or(mgr.make_and(mgr.make_equal(x(i), y), mgr.make_equal(y, x(i + 1))),
                            mgr.make_and(mgr.make_equal(x(i), z), mgr.make_equal(z, x(i + 1)))));
        }
        gen(mgr.make_not(mgr.make_equal(x(0), x(n))));
        EXPECT_FALSE(s.solve());
        return s.get_stats().conflicts;
    };
    for (int n : {8, 16, 32})
        EXPECT_LE(conflicts(n, true), 8u * n) << n;
    EXPECT_GT(conflicts(10, false), 500u);
}

// With the SAT-level preprocessor: q is eliminated by the first solve, the
// unit not q brings it back while the theory manager runs, and the
// re-elimination finds the scope unsatisfiable. Later solves in the same
// scope must stay unsatisfiable (the clauses that showed it are gone).
TEST_F(QfUfFixture, UnsatFoundByReeliminationStaysUnsat)
{
    for (int mode : {1, 2}) {
        Configuration cfg;
        cfg.dpll.preprocessor.mode = mode;
        DpllSolver s(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &s);
        s.set_theory_manager(&th);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        const Term_ *q = mgr.make_constant(mgr.make_symbol("q", mgr.bool_type));
        const Term_ *a = c("a"), *b = c("b"), *d = c("d");
        auto F = [&](const Term_ *x) { return mgr.make_uninterpreted_function(f, {x}); };
        auto G = [&](const Term_ *x, const Term_ *y) { return mgr.make_uninterpreted_function(g, {x, y}); };
        gen(mgr.make_or(q, mgr.make_equal(b, F(a))));
        gen(mgr.make_equal(b, G(F(b), d)));
        EXPECT_TRUE(s.solve());
        gen.push_backtrack_point();
        s.push_backtrack_point();
        gen(mgr.make_not(mgr.make_equal(b, F(a))));
        EXPECT_TRUE(s.solve());
        gen(mgr.make_not(q));
        EXPECT_FALSE(s.solve()) << mode;
        gen(mgr.make_equal(a, F(b)));
        EXPECT_FALSE(s.solve()) << mode;
        s.pop_backtrack_point();
        gen.pop_backtrack_point();
        EXPECT_TRUE(s.solve()) << mode;
    }
}

} // namespace
} // namespace trux
