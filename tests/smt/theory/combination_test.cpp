// Theory combination through the theory manager: EUF together with a small
// order theory plugged in at index 1 (tests/smt/theory/ordersolver.h).
// Interface terms, interface equalities from model disagreements,
// equalities travelling through the hub, and answers against z3.
#include "smt/theory/theorymanager.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"
#include "tests/smt/theory/ordersolver.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <random>

namespace trux {
namespace {

using testing::OrderSolver;

TheorySolver *order_factory(TheorySolverContext &ctx, int index)
{
    return index == TheoryManager::LA ? new OrderSolver(ctx.mgr) : nullptr;
}

struct Combination : ::testing::Test {
    TermManager mgr;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({I, I}, I));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({I}, mgr.bool_type));
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &mgr};
    TheoryManager th{&cfg.theory, &mgr, &s, order_factory};
    DpllClauseSink sink{&mgr, &s};
    TseitinCNFGenerator<DpllClauseSink> gen{&mgr, &sink, true};

    Combination()
    {
        mgr.simplification_enabled = false;
        s.set_theory_manager(&th);
    }
    const Term_ *k(const std::string &n) { return mgr.make_constant(mgr.make_symbol(n, I)); }
    const Term_ *F(const Term_ *x) { return mgr.make_uninterpreted_function(f, {x}); }
    OrderSolver &order() { return *static_cast<OrderSolver *>(th.get_solver(TheoryManager::LA)); }
};

TEST_F(Combination, SharedConstantBecomesInterfaceTermOnce)
{
    const Term_ *x = k("x"), *y = k("y"), *c = k("c");
    int v1, v2;
    s.make_proxy(mgr.make_equal(F(x), c), &v1);
    EXPECT_TRUE(th.get_interface_terms().empty());
    EXPECT_EQ(th.get_term_marks().find(x)->second.mask, 1);
    // Position (f, 0) for x, (f, -1) for c, and the constant equality.
    EXPECT_EQ(th.get_arg_positions().find(x)->second.count(TheoryManager::ArgPos{f, 0}), 1u);
    EXPECT_EQ(th.get_arg_positions().find(c)->second.count(TheoryManager::ArgPos{f, -1}), 1u);
    EXPECT_EQ(th.get_const_eqs().count(mgr.make_equal(F(x), c)), 1u);
    s.make_proxy(mgr.make_leq(x, y), &v2);
    EXPECT_EQ(th.get_interface_terms().count(x), 1u);
    EXPECT_EQ(std::count(order().notified.begin(), order().notified.end(), x), 1);
    // Retracting the atom undoes the detection and tells every solver.
    th.retract_atom(mgr.make_leq(x, y), v2);
    EXPECT_EQ(th.get_interface_terms().count(x), 0u);
    EXPECT_EQ(std::count(order().retracted.begin(), order().retracted.end(), x), 1);
    EXPECT_EQ(th.get_term_marks().find(x)->second.mask, 1);
}

TEST_F(Combination, AlienApplicationInOrderAtomIsShared)
{
    // f(x) <= y: f(x) has no owner among the order solvers, so it and its
    // argument become interface terms.
    const Term_ *x = k("x"), *y = k("y");
    int v;
    s.make_proxy(mgr.make_leq(F(x), y), &v);
    EXPECT_EQ(th.get_interface_terms().count(F(x)), 1u);
    EXPECT_EQ(th.get_interface_terms().count(x), 1u);
}

// x <= y, y <= x, f(x) != f(y): the order model puts x and y in one class,
// EUF does not, so the interface equality x = y is generated; with it the
// problem is unsatisfiable.
TEST_F(Combination, NelsonOppenClassicIsUnsat)
{
    const Term_ *x = k("x"), *y = k("y");
    gen(mgr.make_leq(x, y));
    gen(mgr.make_leq(y, x));
    gen(mgr.make_not(mgr.make_equal(F(x), F(y))));
    EXPECT_FALSE(s.solve());
    EXPECT_GE(th.get_necessary_ieqs(), 1u);
    EXPECT_NE(s.proxy_for_term(mgr.make_equal(x, y)), -1);
}

// Congruence derives f(x) = f(y) from x = y; the hub hands it to the order
// solver, which then sees the strict cycle f(x) < f(y) <= f(x).
TEST_F(Combination, CongruenceEqualityReachesOtherSolver)
{
    const Term_ *x = k("x"), *y = k("y");
    gen(mgr.make_equal(x, y));
    gen(mgr.make_not(mgr.make_leq(F(y), F(x))));
    EXPECT_FALSE(s.solve());
    EXPECT_GT(order().received_eqs, 0);
}

TEST_F(Combination, StatisticsSections)
{
    gen(mgr.make_leq(k("x"), k("y")));
    EXPECT_TRUE(s.solve());
    auto st = th.get_stats();
    ASSERT_EQ(st.size(), 3u);
    EXPECT_EQ(st[0].first, "");
    EXPECT_EQ(st[0].second[0].first, "necessary interface equalities");
    EXPECT_EQ(st[1].first, "euf");
    EXPECT_EQ(st[2].first, "la");
    EXPECT_EQ(st[2].second[0].first, "total calls");
    EXPECT_NE(st[2].second[0].second, "0");
}

// Random formulas over integer constants, f, g, P, equalities and <=,
// with push/pop, against z3.
TEST(CombinationOracle, RandomFormulasWithBacktrackPointsAgreeWithZ3)
{
    if (!testing::Z3Batch::available())
        GTEST_SKIP() << "z3 not installed";
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({I, I}, I));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({I}, mgr.bool_type));
    std::mt19937 rng(zelk_test::campaign_seed(31337));
    testing::Z3Batch z3;
    std::vector<bool> ours;
    int rounds = 0;
    const int campaign = zelk_test::campaign_rounds(20, 150);
    for (int round = 0; round < campaign; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 3; ++i)
            pool.push_back(mgr.make_constant(mgr.make_symbol("k" + std::to_string(i), I)));
        for (int i = 0; i < 4; ++i) {
            const Term_ *x = pool[rng() % pool.size()];
            pool.push_back(rng() % 2 ? mgr.make_uninterpreted_function(f, {x})
                                     : mgr.make_uninterpreted_function(g, {x, pool[rng() % pool.size()]}));
        }
        std::vector<const Term_ *> atoms;
        for (int i = 0; i < 10; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            unsigned kind = rng() % 6;
            const Term_ *t = kind == 0 ? mgr.make_uninterpreted_function(P, {x})
                             : kind < 3 ? mgr.make_leq(x, y)
                                        : mgr.make_equal(x, y);
            atoms.push_back(t);
        }
        auto lit = [&]() {
            const Term_ *a = atoms[rng() % atoms.size()];
            return rng() % 2 ? mgr.make_not(a) : a;
        };
        Configuration cfg;
        DpllSolver s(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &s, order_factory);
        s.set_theory_manager(&th);
        DpllClauseSink sink(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        std::vector<const Term_ *> in_scope;
        std::vector<size_t> marks;
        for (int step = 0; step < 8; ++step) {
            unsigned op = rng() % 6;
            if (op == 0) {
                s.push_backtrack_point();
                gen.push_backtrack_point();
                marks.push_back(in_scope.size());
            } else if (op == 1 && !marks.empty()) {
                gen.pop_backtrack_point();
                s.pop_backtrack_point();
                in_scope.resize(marks.back());
                marks.pop_back();
            } else {
                for (int j = 0; j < 2; ++j) {
                    const Term_ *c = rng() % 2 ? lit() : mgr.make_or(lit(), lit());
                    in_scope.push_back(c);
                    gen(c);
                }
            }
            const Term_ *all = mgr.true_term;
            for (const Term_ *c : in_scope)
                all = mgr.make_and(all, c);
            ours.push_back(s.solve());
            z3.add_check(mgr, all, "round " + std::to_string(round) + " step " + std::to_string(step));
            ++rounds;
        }
    }
    std::vector<std::string> answers = z3.run_answers();
    ASSERT_EQ(answers.size(), ours.size());
    int sat = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(answers[i], ours[i] ? "sat" : "unsat") << "check " << i;
        sat += ours[i];
    }
    EXPECT_GT(sat, rounds / 10);
    EXPECT_LT(sat, rounds - rounds / 10);
}

} // namespace
} // namespace trux
