// Theory combination through the theory manager: EUF together with a small
// order theory plugged in at index 1 (tests/smt/theory/ordersolver.h).
// Interface terms, interface equalities from model disagreements,
// equalities travelling through the hub, and answers against z3.
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/theory/iesimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "tests/smt/termsimplifications/termoracle.h"
#include "tests/smt/theory/ordersolver.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <random>
#include <sstream>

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

// With EUF as the only solver there is nothing to combine: the manager says
// so, and an atom leaves no marks, positions or constant equalities behind.
TEST(CombinationAlone, OnlyEufCollectsNothing)
{
    // The logger outlives the manager that writes to it.
    std::ostringstream log;
    Logger logger;
    logger.set_stream(&log);
    logger.set_verbosity(3);
    logger.enable_section("TMANAGER");
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({mgr.int_type}, mgr.int_type));
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &mgr};
    TheoryManager th{&cfg.theory, &mgr, &s, [](TheorySolverContext &, int) -> TheorySolver * { return nullptr; }};
    s.set_theory_manager(&th);
    th.set_logger(&logger);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.int_type));
    int v;
    s.make_proxy(mgr.make_equal(mgr.make_uninterpreted_function(f, {x}), c), &v);
    EXPECT_NE(log.str().find("TMANAGER - theory combination not needed because some theory solvers are not enabled, "
                             "not collecting interface terms"),
              std::string::npos)
        << log.str();
    EXPECT_TRUE(th.get_term_marks().empty());
    EXPECT_TRUE(th.get_arg_positions().empty());
    EXPECT_TRUE(th.get_const_eqs().empty());
    EXPECT_TRUE(th.get_interface_terms().empty());
}

// Two candidates share an argument position when members of their EUF
// classes are arguments of one function at one position; a term that is no
// such argument shares none, unless pairwise filtering is off.
TEST_F(Combination, SharedArgumentPositionsOfTheClasses)
{
    const Term_ *x = k("x"), *y = k("y"), *z = k("z"), *c = k("c"), *d = k("d");
    int v;
    s.make_proxy(mgr.make_equal(F(x), c), &v);
    s.make_proxy(mgr.make_equal(F(y), d), &v);
    s.make_proxy(mgr.make_leq(z, c), &v);
    EXPECT_TRUE(th.check_same_args(x, y));
    EXPECT_FALSE(th.check_same_args(x, z));
    // c is equated to an application (position -1): never a match.
    EXPECT_FALSE(th.check_same_args(c, d));
    cfg.theory.pairwise_interface_eq = false;
    EXPECT_TRUE(th.check_same_args(x, z));
}

// The eager policy: x, y and z are shared (arguments of P, and in order
// atoms), and every one of their three pairs gets an atom the engine never
// branches on, each pair offered once; a later call finds them all made.
TEST_F(Combination, EagerPolicyMakesEachPairOnce)
{
    cfg.theory.interface_eq_policy = 1;
    const Term_ *x = k("x"), *y = k("y"), *z = k("z");
    for (const Term_ *t : {x, y, z}) gen(mgr.make_uninterpreted_function(P, {t}));
    // x < y < z: the order model separates them, so no pair is also a
    // disagreement (which would make its atom a decision variable).
    gen(mgr.make_not(mgr.make_leq(y, x)));
    gen(mgr.make_not(mgr.make_leq(z, y)));
    EXPECT_TRUE(s.solve());
    ASSERT_EQ(th.get_interface_terms().size(), 3u);
    EXPECT_EQ(th.get_extra_ieqs(), 3u);
    for (auto [a, b] : {std::pair{x, y}, {x, z}, {y, z}}) {
        int v = s.proxy_for_term(make_interface_equality(&mgr, a, b));
        ASSERT_NE(v, -1);
        EXPECT_FALSE(s.is_decision_var(v));
        EXPECT_TRUE(th.is_interface_eq_var(v));
    }
    EXPECT_TRUE(s.solve());
    EXPECT_EQ(th.get_extra_ieqs(), 3u);
}

// The candidates are a hash set of the EUF representatives, filled in the
// order of the interface terms' set, and the pairs come in the candidate
// set's order: for each outer candidate, the candidates after it. Here each
// x_i is equal to y_i, so half of the interface terms stand for their class,
// and a list of the representatives in the interface terms' order is walked
// in another order than their own set.
TEST_F(Combination, InterfaceEqPairsFollowTheCandidateSet)
{
    std::vector<const Term_ *> xs, ys;
    for (int i = 0; i < 40; ++i) ys.push_back(k("y" + std::to_string(i)));
    for (int i = 0; i < 40; ++i) xs.push_back(k("x" + std::to_string(i)));
    for (size_t i = 0; i < xs.size(); ++i) {
        gen(mgr.make_uninterpreted_function(P, {xs[i]}));
        gen(mgr.make_uninterpreted_function(P, {ys[i]}));
        gen(mgr.make_equal(xs[i], ys[i]));
        gen(mgr.make_leq(ys[i], xs[i]));
        if (i + 1 < xs.size()) gen(mgr.make_not(mgr.make_leq(xs[i + 1], xs[i])));
    }
    EXPECT_TRUE(s.solve());
    EufSolverInterface *euf = th.get_euf_solver();
    hsh::HashSet<const Term_ *> expected, seen;
    std::vector<const Term_ *> listed, walked, cands;
    for (const Term_ *t : th.get_interface_terms()) {
        const Term_ *r = euf->get_representative(t);
        expected.insert(r);
        if (seen.insert(r).second) listed.push_back(r);
    }
    for (const Term_ *t : expected) walked.push_back(t);
    ASSERT_EQ(walked.size(), xs.size());
    ASSERT_NE(walked, listed); // the two orders differ on these terms
    for (const Term_ *t : th.get_ieq_candidates()) cands.push_back(t);
    EXPECT_EQ(cands, walked);
    std::vector<std::pair<const Term_ *, const Term_ *>> pairs, want;
    for (auto it = th.interface_eq_begin(); it != th.interface_eq_end(); ++it) pairs.push_back(*it);
    for (size_t i = 0; i < walked.size(); ++i)
        for (size_t j = i + 1; j < walked.size(); ++j) want.emplace_back(walked[i], walked[j]);
    EXPECT_EQ(pairs, want);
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

// a = b and b = c are constant equalities (their arguments are not
// visited). f(a) = d marks a for EUF, and the mark flows along the chain to
// b and c; c <= e marks c for the order solver, and that mark flows back:
// all three are shared, and each is told once to every solver. Retracting
// c <= e undoes all of it.
TEST_F(Combination, MarksFlowBothWaysAlongConstantEqualities)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c"), *d = k("d"), *e = k("e");
    int v;
    s.make_proxy(mgr.make_equal(a, b), &v);
    s.make_proxy(mgr.make_equal(b, c), &v);
    EXPECT_EQ(th.get_const_eqs().size(), 2u);
    EXPECT_TRUE(th.get_term_marks().empty());
    s.make_proxy(mgr.make_equal(F(a), d), &v);
    for (const Term_ *t : {a, b, c})
        EXPECT_EQ(th.get_term_marks().find(t)->second.mask, 1) << t->to_str();
    EXPECT_TRUE(th.get_interface_terms().empty());
    int w;
    s.make_proxy(mgr.make_leq(c, e), &w);
    for (const Term_ *t : {a, b, c}) {
        EXPECT_EQ(th.get_interface_terms().count(t), 1u) << t->to_str();
        EXPECT_EQ(std::count(order().notified.begin(), order().notified.end(), t), 1) << t->to_str();
    }
    EXPECT_EQ(th.get_interface_terms().count(e), 0u);
    th.retract_atom(mgr.make_leq(c, e), w);
    EXPECT_TRUE(th.get_interface_terms().empty());
    for (const Term_ *t : {a, b, c})
        EXPECT_EQ(th.get_term_marks().find(t)->second.mask, 1) << t->to_str();
}

// Under a backtrack point EUF keeps the atoms a backtrack below it removes
// and tells them again, inside the new checkpoint, when the level is opened
// again; their congruences merge classes there and reach the order solver.
// It must record them at that level: recorded one level lower it keeps
// f(x) = f(y) after EUF dropped the merge, and an explanation asked for
// later reads whatever EUF's graph holds by then.
TEST_F(Combination, CongruenceFoundWhileOpeningALevelStaysAtThatLevel)
{
    const Term_ *x = k("x"), *y = k("y"), *c = k("c"), *d = k("d");
    int v;
    s.make_proxy(mgr.make_equal(x, y), &v);
    th.do_assume(dpll::mk_lit(v, false), false);
    th.check_approx();
    ASSERT_FALSE(th.conflict());
    th.push_backtrack_point();
    auto eqs_kept = [&] {
        return std::count_if(order().items.begin(), order().items.end(),
                             [](const OrderSolver::Item &i) { return i.eq != nullptr; });
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        th.new_decision_level();
        if (round == 0) {
            int w;
            s.make_proxy(mgr.make_equal(F(x), c), &w);
            s.make_proxy(mgr.make_equal(F(y), d), &w);
        }
        // f(x) = f(y), found at level 1 (told there, then told again).
        ASSERT_EQ(order().marks.size(), 1u);
        EXPECT_EQ(eqs_kept(), 1);
        EXPECT_GT(order().items.size(), order().marks[0]);
        th.cancel_until(0);
        EXPECT_EQ(eqs_kept(), 0);
    }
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
