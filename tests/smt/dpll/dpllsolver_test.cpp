// CDCL engine: clause blocks, search against brute force on random CNFs,
// incremental use (backtrack points, assumptions) against solving from
// scratch, the public CNF benchmarks against their known answers, and the
// database maintenance paths.
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include "campaign.h"

namespace trux {
namespace {

using dpll::Lit;
using dpll::mk_lit;
using Cnf = std::vector<std::vector<int>>; // DIMACS-style signed literals

Lit to_lit(int d) { return mk_lit(std::abs(d) - 1, d < 0); }

bool model_satisfies(const DpllSolver &s, const Cnf &cnf)
{
    for (const auto &c : cnf) {
        bool sat = false;
        for (int d : c) sat = sat || s.get_model_value(std::abs(d) - 1) == lbool(d > 0);
        if (!sat) return false;
    }
    return true;
}

Cnf random_cnf(std::mt19937 &rng, int nvars, int nclauses, int maxlen)
{
    Cnf cnf;
    for (int i = 0; i < nclauses; ++i) {
        int len = 1 + static_cast<int>(rng() % maxlen);
        std::vector<int> c;
        for (int k = 0; k < len; ++k) {
            int v = 1 + static_cast<int>(rng() % nvars);
            c.push_back(rng() & 1 ? v : -v);
        }
        cnf.push_back(c);
    }
    return cnf;
}

struct SolverFixture : ::testing::Test {
    Configuration cfg;
    std::unique_ptr<DpllSolver> s;
    void make()
    {
        s = std::make_unique<DpllSolver>(&cfg.dpll, nullptr);
    }
    void vars(int n)
    {
        while (s->next_var() < n) s->new_var();
    }
    Cnf added;
    bool add(std::vector<int> c)
    {
        added.push_back(c);
        std::vector<Lit> lits;
        for (int d : c) lits.push_back(to_lit(d));
        s->add_clause_inplace(lits);
        return s->get_unsat_depth() < 0;
    }
};

TEST(DpllClause, LayoutTextAndSizeLimit)
{
    std::vector<Lit> lits{mk_lit(2, true), mk_lit(4)};
    dpll::Clause *c = dpll::Clause_new(false, 7, lits, true, true);
    std::ostringstream out;
    out << *c;
    EXPECT_EQ(out.str(), "C7LT(~2 4 S:A L:-1 lrnt:1)");
    EXPECT_EQ(c->size(), 2u);
    EXPECT_EQ(c->refcount(), 1u);
    c->retain();
    c->destroy();
    EXPECT_EQ(c->refcount(), 1u);
    EXPECT_TRUE(c->learnt());
    c->destroy();

    dpll::Clause *e = dpll::Clause_new(true, -1, nullptr, 0, false, false);
    out.str("");
    out << *e;
    EXPECT_EQ(out.str(), "C-1( S:A L:-1 lrnt:0)");
    EXPECT_EQ(e->id(), -1);
    // A literal alone: the negation mark, then the variable (a Lit is an
    // int, so the operator is named).
    for (auto [l, text] : {std::pair<Lit, const char *>{mk_lit(0), "0"}, {mk_lit(0, true), "~0"},
                           {mk_lit(13, true), "~13"}, {mk_lit(1024), "1024"}}) {
        out.str("");
        dpll::operator<<(out, l) << '|';
        EXPECT_EQ(out.str(), std::string(text) + "|") << l;
    }
    e->destroy();

    // An extended clause shows its preprocessor state and scope variable;
    // a state outside the five known ones shows no letter.
    dpll::Clause *x = dpll::Clause_new(true, 3, lits, false, false);
    for (auto [state, text] : std::vector<std::pair<uint32_t, std::string>>{
             {1, "C3(~2 4 S:N L:5 lrnt:0)"}, {3, "C3(~2 4 S:L L:5 lrnt:0)"}, {7, "C3(~2 4 S: L:5 lrnt:0)"}}) {
        x->set_pp_state(state);
        x->set_scope_var(5);
        out.str("");
        out << *x;
        EXPECT_EQ(out.str(), text);
    }
    x->destroy();

    std::vector<Lit> big(dpll::MAX_CLAUSE_SIZE + 1, 0);
    try {
        dpll::Clause_new(false, 0, big, false, false);
        FAIL() << "no exception";
    } catch (const Exception &ex) {
        EXPECT_STREQ(ex.what(), "max clause size exceeded (size: 16777216, max: 16777215)");
    }
    big.pop_back();
    dpll::Clause *m = dpll::Clause_new(false, 0, big, false, false);
    EXPECT_EQ(m->size(), dpll::MAX_CLAUSE_SIZE);
    m->destroy();
}

TEST(DpllLbool, Values)
{
    EXPECT_TRUE(lbool(static_cast<uint8_t>(3)) == l_Undef);
    EXPECT_TRUE((l_Undef ^ true) == l_Undef);
    EXPECT_TRUE((l_True ^ true) == l_False);
    EXPECT_FALSE(l_True == l_False);
}

TEST_F(SolverFixture, EmptyProblemDecidesNegatively)
{
    make();
    EXPECT_EQ(s->next_var(), 0);
    vars(2);
    EXPECT_EQ(s->next_var(), 2);
    EXPECT_TRUE(s->solve());
    EXPECT_EQ(s->get_model_value(0), l_False);
    EXPECT_EQ(s->get_model_value(1), l_False);
    EXPECT_EQ(s->get_model_value(5), l_Undef);
}

TEST_F(SolverFixture, ClauseNormalisationAtRoot)
{
    make();
    vars(3);
    // Tautology and duplicate literals.
    EXPECT_TRUE(add({1, -1}));
    EXPECT_TRUE(s->get_problem_clauses().empty());
    EXPECT_TRUE(add({1, 1, 2}));
    ASSERT_EQ(s->get_problem_clauses().size(), 1u);
    EXPECT_EQ(s->get_problem_clauses()[0]->size(), 2u);
    // x false at the root turns (x, y) into the unit y.
    EXPECT_TRUE(add({-3}));
    EXPECT_TRUE(add({3, 2}));
    EXPECT_EQ(s->value(1), l_True);
    // A clause with a true literal adds nothing.
    size_t n = s->get_problem_clauses().size();
    EXPECT_TRUE(add({2, 1}));
    EXPECT_EQ(s->get_problem_clauses().size(), n);
    EXPECT_FALSE(add({-2}));
    EXPECT_FALSE(s->solve());
}

TEST_F(SolverFixture, RandomCnfAgainstBruteForce)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        int n = 3 + static_cast<int>(rng() % 10);
        Cnf cnf = random_cnf(rng, n, static_cast<int>(rng() % (5 * n)), 4);
        cfg.dpll.restart_strategy = round % 4;
        cfg.dpll.deep_minimization = round % 3 != 0;
        cfg.dpll.glucose_learnt_minimization = round % 2 == 0;
        cfg.dpll.glucose_var_activity = round % 5 == 0;
        cfg.dpll.restart_initial = 1 + round % 7;
        cfg.dpll.branching_random_frequency = round % 6 == 0 ? 0.3 : 0.001;
        make();
        added.clear();
        vars(n);
        for (const auto &c : cnf) add(c);
        bool expect = zelk_test::brute_force_sat(n, cnf);
        bool got = s->solve();
        ASSERT_EQ(got, expect) << "round " << round;
        if (got) {
            ASSERT_TRUE(model_satisfies(*s, cnf)) << "round " << round;
            ASSERT_TRUE(s->model_is_good(false));
        }
    }
}

// Mixed 2/3-CNFs near the satisfiability threshold, under both
// minimisation modes. Propagation leaves a two-literal reason in watch
// order, so its implied literal may sit at position 1; the local mode must
// then read the other literal, not the candidate's own (marked) variable.
// Small variable counts rarely build the reason chains that show this, so
// the sizes go up to 18 variables with 20-60 % two-literal clauses; an unsat
// answer is checked by brute force, a sat one by its model.
TEST_F(SolverFixture, MixedTwoThreeCnfUnderBothMinimisationModes)
{
    // The smallest input seen to get a wrong unsat from the local mode.
    const Cnf fixture{{-5, -6, 8}, {-11, 10}, {-9, 6},  {12, -3}, {9, -10}, {4, -10}, {13, -12},
                      {-7, 11, 10}, {1, 5},  {2, 7},   {-13, -6}, {-8, 3}, {-1, -4}};
    zelk_test::CampaignRandom rnd(20270102);
    const int rounds = zelk_test::campaign_rounds(3000, 40000);
    for (int round = -2; round < rounds; ++round) {
        int n = 13;
        Cnf cnf = fixture;
        if (round >= 0) {
            n = rnd.pick(10, 18);
            int m = rnd.pick(n, 3 * n);
            int binary_percent = rnd.pick(20, 60);
            cnf.clear();
            for (int i = 0; i < m; ++i) {
                int len = rnd.pick(1, 100) <= binary_percent ? 2 : 3;
                std::vector<int> c;
                for (int k = 0; k < len; ++k) {
                    int v = rnd.pick(1, n);
                    c.push_back(rnd.pick(0, 1) ? v : -v);
                }
                cnf.push_back(c);
            }
        }
        cfg.dpll.deep_minimization = round == -1 || (round >= 0 && round % 4 == 3);
        cfg.dpll.glucose_learnt_minimization = round >= 0 && round % 8 == 5;
        make();
        added.clear();
        vars(n);
        for (const auto &c : cnf) add(c);
        bool got = s->solve();
        if (got) {
            ASSERT_TRUE(model_satisfies(*s, cnf)) << "round " << round;
        } else {
            ASSERT_FALSE(zelk_test::brute_force_sat(n, cnf))
                << "round " << round << ", deep_minimization " << cfg.dpll.deep_minimization;
        }
    }
}

TEST_F(SolverFixture, AssumptionsAgainstBruteForce)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 1000; ++round) {
        int n = 4 + static_cast<int>(rng() % 8);
        Cnf cnf = random_cnf(rng, n, 2 * n, 3);
        make();
        vars(n);
        for (const auto &c : cnf) add(c);
        for (int q = 0; q < 4; ++q) {
            std::vector<int> as;
            std::vector<Lit> al;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
                int v = 1 + static_cast<int>(rng() % n);
                int d = rng() & 1 ? v : -v;
                as.push_back(d);
                al.push_back(to_lit(d));
            }
            bool expect = zelk_test::brute_force_sat(n, cnf, as);
            bool got = s->solve(al);
            ASSERT_EQ(got, expect) << "round " << round;
            if (got) {
                ASSERT_TRUE(model_satisfies(*s, cnf));
                for (int d : as) ASSERT_EQ(s->get_model_value(std::abs(d) - 1), lbool(d > 0));
            } else if (s->get_unsat_depth() < 0) {
                // The final conflict is a subset of the negated assumptions
                // whose assumptions alone are already inconsistent.
                std::vector<int> core;
                for (Lit l : s->get_conflict()) {
                    int d = (dpll::var(l) + 1) * (dpll::sign(l) ? 1 : -1);
                    ASSERT_NE(std::find(as.begin(), as.end(), d), as.end());
                    core.push_back(d);
                }
                ASSERT_FALSE(zelk_test::brute_force_sat(n, cnf, core));
            }
        }
    }
}

// Once unsatisfiable, a solve answers at once: no solve counted, no log
// line, the previous final conflict kept.
TEST_F(SolverFixture, SolveOfAnUnsatisfiableSolverAnswersAtOnce)
{
    make();
    vars(2);
    add({1, 2});
    add({-1});
    add({-2});
    Logger log;
    std::ostringstream lout;
    log.set_stream(&lout);
    log.set_verbosity(4);
    log.enable_section("DPLL");
    s->set_logger(&log, "DPLL", "");
    EXPECT_FALSE(s->solve());
    EXPECT_GE(s->get_unsat_depth(), 0);
    const uint64_t solves = s->get_stats().solves, searches = s->get_stats().searches;
    lout.str("");
    EXPECT_FALSE(s->solve());
    EXPECT_EQ(s->solve_limited({}, 1, 0, 0, false), l_False);
    EXPECT_EQ(s->get_stats().solves, solves);
    EXPECT_EQ(s->get_stats().searches, searches);
    EXPECT_EQ(lout.str(), "");
}

TEST_F(SolverFixture, FalseAssumptionAtRootCountsNoConflict)
{
    make();
    vars(2);
    add({-1});
    EXPECT_FALSE(s->solve(std::vector<Lit>{mk_lit(0)}));
    EXPECT_EQ(s->get_stats().conflicts, 0u);
    ASSERT_EQ(s->get_conflict().size(), 1u);
    EXPECT_EQ(s->get_conflict()[0], mk_lit(0, true));
    // Not unsatisfiable without the assumption.
    EXPECT_TRUE(s->solve());
}

// The unit clause of an assumption found false takes a clause number even
// when no proof is logged.
TEST_F(SolverFixture, FalseAssumptionUnitTakesAClauseNumber)
{
    make();
    vars(3);
    add({-1});
    add({2, 3});
    int before = s->get_problem_clauses().back()->id();
    EXPECT_FALSE(s->solve(std::vector<Lit>{mk_lit(0)}));
    add({2, -3});
    EXPECT_EQ(s->get_problem_clauses().back()->id(), before + 2);
}

TEST_F(SolverFixture, BacktrackPointsAgainstFreshSolves)
{
    std::mt19937 rng(4242);
    for (int round = 0; round < 1000; ++round) {
        int n = 4 + static_cast<int>(rng() % 8);
        cfg.dpll.restart_strategy = round % 4;
        cfg.dpll.restart_initial = 1 + round % 3;
        cfg.dpll.ghost_filtering = round % 5 == 1;
        cfg.dpll.pop_btpoint_reset_var_order = round % 2 == 0;
        cfg.dpll.branching_cache_phase = round % 3;
        make();
        vars(n);
        std::vector<Cnf> frames{Cnf()};
        for (int step = 0; step < 30; ++step) {
            unsigned op = rng() % 6;
            if (op == 0) {
                s->push_backtrack_point();
                frames.push_back(Cnf());
            } else if (op == 1 && frames.size() > 1) {
                s->pop_backtrack_point();
                frames.pop_back();
                ASSERT_EQ(s->next_var(), n + static_cast<int>(frames.size()) - 1);
            } else if (op <= 4) {
                Cnf c = random_cnf(rng, n, 1, 3);
                frames.back().push_back(c[0]);
                std::vector<Lit> lits;
                for (int d : c[0]) lits.push_back(to_lit(d));
                s->add_clause_inplace(lits);
            } else {
                Cnf all;
                for (const auto &f : frames) all.insert(all.end(), f.begin(), f.end());
                std::vector<int> as;
                std::vector<Lit> al;
                for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
                    int d = (1 + static_cast<int>(rng() % n)) * (rng() & 1 ? 1 : -1);
                    as.push_back(d);
                    al.push_back(to_lit(d));
                }
                bool expect = zelk_test::brute_force_sat(n, all, as);
                bool got = s->solve(al);
                ASSERT_EQ(got, expect) << "round " << round << " step " << step;
                if (got) {
                    ASSERT_TRUE(model_satisfies(*s, all));
                    for (int d : as) ASSERT_EQ(s->get_model_value(std::abs(d) - 1), lbool(d > 0));
                }
            }
        }
    }
}

TEST_F(SolverFixture, PushPopRestoresState)
{
    make();
    vars(3);
    add({1, 2});
    size_t before = s->get_problem_clauses().size();
    int g = s->push_backtrack_point();
    EXPECT_EQ(g, 3);
    add({-1});
    add({-2, 3});
    std::vector<int> pts;
    s->get_backtrack_points(pts);
    EXPECT_EQ(pts, std::vector<int>{3});
    EXPECT_EQ(s->pop_backtrack_point(), 3);
    EXPECT_EQ(s->next_var(), 3);
    EXPECT_EQ(s->get_problem_clauses().size(), before);
    EXPECT_EQ(s->new_var(), 3);

    // A point made unsatisfiable at the root of its scope.
    make();
    vars(2);
    s->push_backtrack_point();
    add({1});
    add({-1});
    EXPECT_FALSE(s->solve());
    EXPECT_EQ(s->get_unsat_depth(), 1);
    s->pop_backtrack_point();
    EXPECT_EQ(s->get_unsat_depth(), -1);
    EXPECT_TRUE(s->solve());
}

// An engine without the ghost filter has no clause lists to minimise a
// model with: minimisation keeps every value, so the model stays good; a
// variable beyond the model reads as unassigned.
TEST_F(SolverFixture, ModelMinimisationWithoutAFilterKeepsTheModel)
{
    make();
    vars(3);
    add({1, 2});
    add({-1, 3});
    ASSERT_TRUE(s->solve());
    EXPECT_TRUE(s->model_is_good(false));
    EXPECT_EQ(s->minimize_model(), 0u);
    EXPECT_TRUE(s->model_is_good(false));
    EXPECT_EQ(s->get_model_value(7), l_Undef);
}

// The base class answers "unimplemented" for the optimisation slots and the
// learnt-clause count, but counts conflicts for the objective searches:
// with a throwing count the script "(declare-fun x () Int) (assert (>= x 3))
// (minimize x) (check-sat)" failed and left its objective unknown.
TEST_F(SolverFixture, ConflictCountGrowsAndTheOtherStubsThrow)
{
    make();
    EXPECT_EQ(s->get_conflicts(), 0u);
    // Three pigeons in two holes: unsatisfiable only after conflicts.
    vars(6);
    for (int p = 0; p < 3; ++p) add({2 * p + 1, 2 * p + 2});
    for (int h = 1; h <= 2; ++h)
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) add({-(2 * p + h), -(2 * q + h)});
    EXPECT_FALSE(s->solve());
    const size_t after = s->get_conflicts();
    EXPECT_GT(after, 0u);
    EXPECT_EQ(after, s->get_stats().conflicts);
    EXPECT_FALSE(s->solve());
    EXPECT_GE(s->get_conflicts(), after);
    for (auto call : std::vector<std::function<void()>>{[&] { s->optimization_set({}); },
                                                         [&] { s->optimization_unset(); },
                                                         [&] { (void)s->learnt_clauses(); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "unimplemented");
        }
    }
}

TEST_F(SolverFixture, BudgetsAndTermination)
{
    std::mt19937 rng(99);
    make();
    vars(120);
    for (int i = 0; i < 510; ++i) {
        std::vector<int> c;
        for (int k = 0; k < 3; ++k) c.push_back((1 + static_cast<int>(rng() % 120)) * (rng() & 1 ? 1 : -1));
        add(c);
    }
    lbool r = s->solve_limited({}, 1, 0, 0);
    EXPECT_TRUE(r == l_Undef || s->get_stats().conflicts <= 1);

    struct Stop : TerminationTest {
        void operator()() const override { throw TerminationTest::terminated(); }
    } stop;
    s->set_termination_test(&stop);
    EXPECT_THROW(s->solve(), TerminationTest::terminated);
}

// --- public CNF benchmarks ---------------------------------------------------

bool read_dimacs(const std::string &path, int &nvars, Cnf &cnf)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::vector<int> cur;
    nvars = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'c' || line[0] == '%') {
            if (!line.empty() && line[0] == '%') break;
            continue;
        }
        if (line[0] == 'p') {
            std::istringstream ps(line);
            std::string p, f;
            int nc;
            ps >> p >> f >> nvars >> nc;
            continue;
        }
        std::istringstream ls(line);
        int d;
        while (ls >> d) {
            if (d == 0) {
                cnf.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(d);
                nvars = std::max(nvars, std::abs(d));
            }
        }
    }
    if (!cur.empty()) cnf.push_back(cur);
    return true;
}

TEST_F(SolverFixture, PublicBenchmarksAgreeWithKnownAnswers)
{
    const std::string root = "/work/shared/bench-data/cnf/";
    std::ifstream manifest(root + "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "benchmark set not present";
    std::string line;
    std::getline(manifest, line);
    int checked = 0, picked = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, '\t')) f.push_back(cell);
        if (f.size() < 12) continue;
        const std::string &file = f[0], &answer = f[11];
        // The uniform random families, limited to instances the peer solves
        // within a second (the SAT09 ones take a CDCL solver without
        // preprocessing far longer than the peer).
        if (file.rfind("satlib-", 0) != 0 && file.rfind("misc/", 0) != 0) continue;
        if (std::stod(f[7]) > 1.0 || (answer != "sat" && answer != "unsat")) continue;
        if (!zelk_test::campaign_pick(picked, 4)) continue;
        int n;
        Cnf cnf;
        ASSERT_TRUE(read_dimacs(root + file, n, cnf)) << file;
        for (int strat = 0; strat < 4; strat += 3) {
            cfg.dpll.restart_strategy = strat;
            make();
            vars(n);
            for (const auto &c : cnf) {
                std::vector<Lit> lits;
                for (int d : c) lits.push_back(to_lit(d));
                s->add_clause_inplace(lits);
            }
            bool got = s->solve();
            ASSERT_EQ(got, answer == "sat") << file;
            if (got) {
                ASSERT_TRUE(model_satisfies(*s, cnf)) << file;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, zelk_test::campaign_full() ? 10 : 2);
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// Level-0 literals need no reason during recursive minimisation unless
// proofs are logged: with store_tlemmas on and proofs off, q (implied by p
// and the root fact x0) is still removed from the learnt clause.
TEST_F(SolverFixture, MinimisationSkipsRootLiteralsWithoutProofs)
{
    for (bool store : {false, true}) {
        cfg.dpll.store_tlemmas = store;
        make();
        vars(5); // 1 x0, 2 p, 3 q, 4 r, 5 s
        add({-2, -1, 3});      // p & x0 -> q
        add({-4, -2, -3, 5});  // r & p & q -> s
        add({-4, -3, -5});     // r & q -> ~s
        add({1});              // last, so that x0 stays in the clauses
        std::vector<Lit> assumptions{to_lit(2), to_lit(4)};
        EXPECT_FALSE(s->solve(assumptions)) << "store " << store;
        const auto &learnt = s->get_learnt_buffer();
        std::vector<Lit> sorted(learnt.begin(), learnt.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<Lit>{to_lit(-2), to_lit(-4)})) << "store " << store;
    }
}

// The branching heap against a textbook binary heap over (activity, index)
// pairs: the same array after every operation, so that a random pick (an
// entry at a random index) is the same too. Activities mix zeros, ties,
// values whose upper halves of bits agree, huge values rescaled as the
// engine does, and long runs of pops without an increase.
TEST(DpllVarHeap, SameArrayAsTextbookHeap)
{
    struct Reference {
        const std::vector<double> *act;
        std::vector<int> h;
        std::vector<int> pos;
        bool before(int a, int b) const { return (*act)[a] > (*act)[b] || ((*act)[a] == (*act)[b] && a < b); }
        void put(size_t i, int v)
        {
            h[i] = v;
            pos[v] = static_cast<int>(i);
        }
        void up(size_t i)
        {
            int v = h[i];
            while (i > 0 && before(v, h[(i - 1) / 2])) {
                put(i, h[(i - 1) / 2]);
                i = (i - 1) / 2;
            }
            put(i, v);
        }
        void down(size_t i)
        {
            int v = h[i];
            for (;;) {
                size_t c = 2 * i + 1;
                if (c >= h.size()) break;
                if (c + 1 < h.size() && before(h[c + 1], h[c])) ++c;
                if (!before(h[c], v)) break;
                put(i, h[c]);
                i = c;
            }
            put(i, v);
        }
        void insert(int v)
        {
            if (pos[v] >= 0) return;
            h.push_back(v);
            pos[v] = static_cast<int>(h.size() - 1);
            up(h.size() - 1);
        }
        int remove_top()
        {
            int v = h[0];
            pos[v] = -1;
            int last = h.back();
            h.pop_back();
            if (!h.empty()) {
                put(0, last);
                down(0);
            }
            return v;
        }
    };
    const int n = 3000;
    std::mt19937 rng(7);
    std::vector<double> act(n, 0.0);
    for (int v = 0; v < n; ++v) {
        switch (rng() % 4) {
        case 0: break;
        case 1: act[v] = 1.0 + (rng() % 3) * std::ldexp(1.0, -40); break; // equal upper halves
        case 2: act[v] = static_cast<double>(rng() % 5); break;
        default: act[v] = std::ldexp(1.0 + (rng() % 1000) / 1000.0, static_cast<int>(rng() % 600) - 300); break;
        }
    }
    Heap<DpllSolver::VarOrderLt> heap(&act);
    Reference ref{&act, {}, std::vector<int>(n, -1)};
    auto same = [&](const char *what, int step) {
        ASSERT_EQ(heap.size(), ref.h.size()) << what << " " << step;
        for (size_t i = 0; i < ref.h.size(); ++i) ASSERT_EQ(heap[i], ref.h[i]) << what << " " << step << " at " << i;
        for (int v = 0; v < n; ++v) ASSERT_EQ(heap.in_heap(v), ref.pos[v] >= 0) << what << " " << step << " var " << v;
    };
    for (int v = 0; v < n; ++v) {
        heap.insert(v);
        ref.insert(v);
    }
    same("insert", 0);
    double bump = 1.0;
    for (int step = 0; step < 4000; ++step) {
        unsigned op = rng() % 100;
        if (step % 1000 == 0) {
            // A descent: most of the heap popped without an increase.
            while (heap.size() > 200) ASSERT_EQ(heap.remove_top(), ref.remove_top());
            same("descent", step);
        } else if (op < 40 && !ref.h.empty()) {
            ASSERT_EQ(heap.remove_top(), ref.remove_top()) << step;
        } else if (op < 75) {
            int v = static_cast<int>(rng() % n);
            if (!heap.in_heap(v)) heap.insert(v);
            ref.insert(v);
        } else if (op < 97) {
            int v = static_cast<int>(rng() % n);
            act[v] += bump;
            bump *= 1.7;
            if (act[v] > 1e100) {
                for (double &a : act) a *= 1e-100;
                bump *= 1e-100;
            }
            if (heap.in_heap(v)) heap.increase(v);
            if (ref.pos[v] >= 0) ref.up(static_cast<size_t>(ref.pos[v]));
        } else {
            unsigned m = 2 + rng() % 5;
            auto keep = [m](int v) { return v % static_cast<int>(m) != 0; };
            heap.filter(keep);
            size_t j = 0;
            for (size_t i = 0; i < ref.h.size(); ++i) {
                int v = ref.h[i];
                if (keep(v)) {
                    ref.h[j] = v;
                    ref.pos[v] = static_cast<int>(j++);
                } else {
                    ref.pos[v] = -1;
                }
            }
            ref.h.resize(j);
            for (size_t i = ref.h.size() / 2; i-- > 0;) ref.down(i);
        }
        if (step % 50 == 0) same("step", step);
    }
    same("end", 4000);
    while (!ref.h.empty()) ASSERT_EQ(heap.remove_top(), ref.remove_top());
    EXPECT_TRUE(heap.empty());
}

// The conflicts of the solve at which each search starts, read from the
// restart lines, on pigeonhole 7 into 6 (unsatisfiable, many conflicts).
std::vector<std::string> restart_lines(Configuration &cfg, int strategy, int initial)
{
    cfg.dpll.restart_strategy = strategy;
    cfg.dpll.restart_initial = initial;
    cfg.dpll.branching_random_frequency = 0;
    DpllSolver s(&cfg.dpll, nullptr);
    std::ostringstream out;
    s.get_logger().set_stream(&out);
    s.get_logger().set_verbosity(2);
    s.get_logger().enable_section("DPLL");
    const int P = 7, H = 6;
    auto x = [](int p, int h) { return p * H + h; };
    while (s.next_var() < P * H) s.new_var();
    for (int p = 0; p < P; ++p) {
        std::vector<Lit> c;
        for (int h = 0; h < H; ++h) c.push_back(mk_lit(x(p, h)));
        s.add_clause_inplace(c);
    }
    for (int h = 0; h < H; ++h)
        for (int p = 0; p < P; ++p)
            for (int q = p + 1; q < P; ++q) {
                std::vector<Lit> c{mk_lit(x(p, h), true), mk_lit(x(q, h), true)};
                s.add_clause_inplace(c);
            }
    EXPECT_FALSE(s.solve());
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("restarting", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(DpllRestarts, SchedulesOfTheStrategies)
{
    struct Case {
        int strategy, initial;
        std::vector<int> starts; // conflicts of the solve at the first restart lines
    };
    const Case cases[] = {
        {0, 2, {0, 2, 5, 10, 17}},           // limits 2, 3, 4.5, 6.75, ...
        {1, 3, {0, 3, 6, 12, 15, 18, 24, 36}}, // u, u, 2u, u, u, 2u, 4u
    };
    for (const Case &c : cases) {
        Configuration cfg;
        std::vector<std::string> lines = restart_lines(cfg, c.strategy, c.initial);
        ASSERT_GE(lines.size(), c.starts.size()) << "strategy " << c.strategy;
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(lines[i], "restarting (after " + std::to_string(c.starts[i]) + " conflicts)")
                << "strategy " << c.strategy << " line " << i;
    }
    // Luby with agility: the agility is shown with three significant digits.
    Configuration cfg;
    std::vector<std::string> lines = restart_lines(cfg, 2, 3);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "restarting (after 0 conflicts, with agility 0 and luby unit 3)");
    bool moved = false;
    for (const std::string &l : lines) {
        size_t a = l.find("agility ") + 8, e = l.find(' ', a);
        std::string num = l.substr(a, e - a);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3g", std::stod(num));
        EXPECT_EQ(num, buf) << l;
        moved = moved || num != "0";
    }
    EXPECT_TRUE(moved);
    // An agility at the upper threshold doubles the unit (0 >= 0 from the
    // first restart on); one at the lower threshold halves it, but never
    // below the initial limit.
    auto units = [](const std::vector<std::string> &ls) {
        std::vector<int> u;
        for (const std::string &l : ls) u.push_back(std::stoi(l.substr(l.find("luby unit ") + 10)));
        return u;
    };
    Configuration up;
    up.dpll.agility_high = 0.0;
    std::vector<int> doubling = units(restart_lines(up, 2, 3));
    ASSERT_GE(doubling.size(), 3u);
    EXPECT_EQ(std::vector<int>(doubling.begin(), doubling.begin() + 3), (std::vector<int>{3, 6, 12}));
    Configuration down;
    down.dpll.agility_high = 2.0;
    down.dpll.agility_low = 1.0;
    std::vector<int> kept = units(restart_lines(down, 2, 3));
    ASSERT_GE(kept.size(), 3u);
    for (int u : kept) EXPECT_EQ(u, 3);
}

// Binary-clause minimisation moves each implied literal to the end (it swaps
// places with the last literal not yet moved) before the backjump literal is
// chosen: the first literal of the highest level in the resulting order.
// Decisions v1 (level 1), v2 (2), w (3, implying v3 and v4), y (4, implying
// p, z and v2); the conflict (~p ~z ~v1 ~v2 ~v3 ~v4) learns
// (~y ~v1 ~v2 ~v3 ~v4), and (~y v2) removes ~v2, which v4 replaces.
TEST_F(SolverFixture, BinaryMinimisationSwapsImpliedLiteralsToTheEnd)
{
    cfg.dpll.glucose_learnt_minimization = true;
    cfg.dpll.branching_random_frequency = 0;
    make();
    enum { v1, v2, w, v3, v4, y, p, z, n };
    vars(n);
    auto D = [](int v, bool pos = true) { return pos ? v + 1 : -(v + 1); };
    add({D(w, false), D(v3)});
    add({D(w, false), D(v4)});
    add({D(y, false), D(p)});
    add({D(y, false), D(z)});
    add({D(y, false), D(v2)});
    add({D(p, false), D(z, false), D(v1, false), D(v2, false), D(v3, false), D(v4, false)});
    for (int v : {v1, v2, w, y}) {
        s->add_preferred_for_branching(v);
        s->set_polarity(v, l_True);
    }
    ASSERT_TRUE(s->solve());
    EXPECT_TRUE(model_satisfies(*s, added));
    EXPECT_EQ(s->get_learnt_buffer(),
              (std::vector<Lit>{mk_lit(y, true), mk_lit(v4, true), mk_lit(v1, true), mk_lit(v3, true)}));
}

// A dependent variable follows the decision flag of the variable it was
// tied to inside a backtrack point, and no longer after the pop.
TEST_F(SolverFixture, DecisionDependenciesFollowTheirVariableUntilThePop)
{
    make();
    vars(2);
    s->set_decision_var(0, false);
    s->push_backtrack_point();
    s->set_decision_var_dep(1, 0);
    EXPECT_FALSE(s->is_decision_var(1));
    s->set_decision_var(0, true);
    EXPECT_TRUE(s->is_decision_var(1));
    s->set_decision_var(0, false);
    EXPECT_FALSE(s->is_decision_var(1));
    s->pop_backtrack_point();
    s->set_decision_var(0, true);
    EXPECT_FALSE(s->is_decision_var(1));
}

// A dependent whose flag is already the new one still passes it on to its
// own dependents, and a cycle of dependencies ends.
TEST_F(SolverFixture, DecisionFlagsReachEveryDependentAndCyclesEnd)
{
    make();
    vars(3);
    s->set_decision_var_dep(1, 0); // 1 follows 0
    s->set_decision_var_dep(2, 1); // 2 follows 1
    s->set_decision_var(2, false);
    s->set_decision_var(0, true); // 1 is a decision variable already
    EXPECT_TRUE(s->is_decision_var(2));
    s->set_decision_var_dep(0, 2); // 0 -> 1 -> 2 -> 0
    s->set_decision_var(1, false);
    EXPECT_FALSE(s->is_decision_var(0));
    EXPECT_FALSE(s->is_decision_var(2));
}

// The final conflict lists the false assumption and the assumptions it rests
// on, most recent first, never a guard literal nor a root fact.
TEST_F(SolverFixture, FinalConflictLeavesOutGuardsAndRootFacts)
{
    make();
    vars(3);
    add({-3});
    s->push_backtrack_point();
    add({-1, -2, 3}); // inside the point: x1 and x2 exclude each other
    EXPECT_FALSE(s->solve(std::vector<Lit>{to_lit(1), to_lit(2)}));
    EXPECT_EQ(s->get_conflict(), (std::vector<Lit>{to_lit(-2), to_lit(-1)}));
    s->pop_backtrack_point();
    EXPECT_TRUE(s->solve(std::vector<Lit>{to_lit(1), to_lit(2)}));
}

// Learnt-clause reduction on hand-made learnt clauses: the lower half of the
// order (by activity, theory lemmas weighted up, two-literal clauses last)
// goes, the rest only below the activity limit, LBD 1 or 2 never.
class DbProbe : public DpllSolver {
public:
    using DpllSolver::DpllSolver;
    using DpllSolver::attach_clause;
    using DpllSolver::learnt_list;
    dpll::Clause *learnt(std::vector<Lit> lits, float act, unsigned lbd, bool tlemma)
    {
        dpll::Clause *c = dpll::Clause_new(false, 1000 + static_cast<int>(learnt_list.size()), lits, true, tlemma);
        c->set_activity(act);
        c->set_lbd(lbd);
        learnt_list.push_back(c);
        attach_clause(c);
        return c;
    }
};

TEST(DpllReduceDb, KeepsTheUpperHalfAndTheGlueClauses)
{
    struct Case {
        std::vector<float> acts;
        std::vector<unsigned> lbds;
        std::vector<bool> tlemmas;
        std::vector<int> kept; // indices of the clauses that survive
    };
    const Case cases[] = {
        {{1, 2, 3}, {3, 3, 3}, {false, false, false}, {1, 2}},              // K = 1, limit 1/3
        {{1, 1, 1, 1}, {3, 3, 3, 3}, {true, false, true, false}, {0, 2}},  // weight 1.6 sorts lemmas last
        {{0.01f, 2, 3}, {2, 3, 3}, {false, false, false}, {0, 1, 2}},      // LBD 2 stays
        {{}, {}, {}, {}},
    };
    for (const Case &k : cases) {
        Configuration cfg;
        DbProbe s(&cfg.dpll, nullptr);
        std::ostringstream out;
        s.get_logger().set_stream(&out);
        s.get_logger().set_verbosity(2);
        s.get_logger().enable_section("DPLL");
        while (s.next_var() < 12) s.new_var();
        std::vector<dpll::Clause *> made;
        for (size_t i = 0; i < k.acts.size(); ++i) {
            int b = static_cast<int>(3 * i);
            made.push_back(s.learnt({mk_lit(b), mk_lit(b + 1), mk_lit(b + 2)}, k.acts[i], k.lbds[i], k.tlemmas[i]));
        }
        size_t n = made.size();
        EXPECT_EQ(s.reduce_db(), n - k.kept.size());
        std::vector<int> kept;
        for (dpll::Clause *c : s.learnt_list)
            kept.push_back(static_cast<int>(std::find(made.begin(), made.end(), c) - made.begin()));
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, k.kept) << "case of " << n;
        EXPECT_EQ(out.str(), "reduced clause db (removed " + std::to_string(n - k.kept.size()) + " / " +
                                 std::to_string(n) + " learnt clauses)\n");
    }
}

// Locked clauses, satisfied-clause removal under a pivot and refused
// removal of a theory lemma above the root, on hand-made clauses.
class DbMaint : public DbProbe {
public:
    using DbProbe::DbProbe;
    using DpllSolver::lemma_ids;
    using DpllSolver::locked;
    using DpllSolver::new_decision_level;
    using DpllSolver::proof_logging;
    using DpllSolver::reason;
    using DpllSolver::remove_clause;
    using DpllSolver::remove_satisfied;
    using DpllSolver::unchecked_enqueue;
    using DpllSolver::watches;
    bool watched(dpll::Clause *c) const
    {
        for (const auto &list : watches)
            for (const auto &w : list)
                if (w.clause() == c) return true;
        return false;
    }
};

TEST(DpllClauseDb, LockedSatisfiedAndRefusedRemovals)
{
    Configuration cfg;
    {
        // The reason of its first literal's variable while that literal is
        // false: locked only with proof logging.
        DbMaint s(&cfg.dpll, nullptr);
        while (s.next_var() < 4) s.new_var();
        dpll::Clause *c = s.learnt({mk_lit(0), mk_lit(1), mk_lit(2)}, 1, 3, false);
        s.new_decision_level();
        s.unchecked_enqueue(mk_lit(0, true), nullptr);
        s.reason[0] = c;
        EXPECT_FALSE(s.locked(c));
        s.proof_logging = true;
        EXPECT_TRUE(s.locked(c));
        s.proof_logging = false;
        s.reason[0] = nullptr;
    }
    {
        // Pivot x4 assigned after x1 and x6: a clause on older variables
        // stays, one that mentions x4 or a later variable goes.
        DbMaint s(&cfg.dpll, nullptr);
        while (s.next_var() < 8) s.new_var();
        s.new_decision_level();
        s.unchecked_enqueue(mk_lit(1), nullptr);
        s.unchecked_enqueue(mk_lit(6), nullptr);
        s.unchecked_enqueue(mk_lit(4), nullptr);
        dpll::Clause *old = s.learnt({mk_lit(1), mk_lit(2), mk_lit(3)}, 1, 3, false);
        dpll::Clause *young = s.learnt({mk_lit(1), mk_lit(5), mk_lit(7)}, 1, 3, false);
        dpll::Clause *late = s.learnt({mk_lit(0), mk_lit(2), mk_lit(3)}, 1, 3, false);
        s.remove_satisfied(s.learnt_list, 4);
        EXPECT_EQ(s.learnt_list, (std::vector<dpll::Clause *>{old, late}));
        (void)young;
    }
    {
        // A theory lemma removed without retraction above the root stays
        // watched and in the lemma table; at the root it goes.
        DbMaint s(&cfg.dpll, nullptr);
        while (s.next_var() < 4) s.new_var();
        dpll::Clause *c = s.learnt({mk_lit(0), mk_lit(1), mk_lit(2)}, 1, 3, true);
        s.lemma_ids[c->id()] = 7;
        s.new_decision_level();
        s.new_decision_level();
        EXPECT_FALSE(s.remove_clause(c, false));
        EXPECT_TRUE(s.watched(c));
        EXPECT_EQ(s.lemma_ids.count(c->id()), 1u);
        s.cancel_until(0);
        s.learnt_list.clear();
        int id = c->id();
        EXPECT_TRUE(s.remove_clause(c, false));
        EXPECT_EQ(s.lemma_ids.count(id), 0u);
    }
}

// Removing every learnt clause takes the locked ones too; a literal whose
// reason one of them was loses the pointer (it would dangle once the clause
// is freed, and the next conflict analysis above the root would read it).
TEST(DpllClauseDb, RemovingAllLearntClausesClearsTheirReasons)
{
    Configuration cfg;
    DbMaint s(&cfg.dpll, nullptr);
    while (s.next_var() < 4) s.new_var();
    dpll::Clause *c = s.learnt({mk_lit(0), mk_lit(1), mk_lit(2)}, 1, 3, false);
    s.learnt({mk_lit(1), mk_lit(2), mk_lit(3)}, 1, 3, false);
    s.new_decision_level();
    s.unchecked_enqueue(mk_lit(0), c);
    ASSERT_TRUE(s.locked(c));
    EXPECT_EQ(s.remove_learnt_clauses(), 2u);
    EXPECT_TRUE(s.learnt_list.empty());
    EXPECT_EQ(s.reason[0], nullptr);
    s.cancel_until(0);
}

// With a ghost filter and model minimisation, a root unit keeps its clause
// as the reason of its literal.
TEST_F(SolverFixture, RootUnitKeepsItsClauseAsReasonUnderModelMinimisation)
{
    cfg.dpll.minimize_model = true;
    make();
    vars(2);
    add({1});
    add({1, 2});
    ASSERT_NE(s->var_reason(0), nullptr);
    EXPECT_EQ(s->var_reason(0)->size(), 1u);
    EXPECT_TRUE(s->solve());
    // A kept unit is recorded by the ghost filter when it is added, also by
    // a caller that does not pass the clause on to the filter itself.
    std::vector<Lit> unit{mk_lit(1, true)};
    dpll::Clause *c = s->add_clause_inplace(unit, false, false);
    ASSERT_NE(c, nullptr);
    const std::vector<dpll::Clause *> *occ = s->get_ghost_filter()->get_clauses_of(mk_lit(1, true));
    ASSERT_NE(occ, nullptr);
    EXPECT_EQ(std::count(occ->begin(), occ->end(), c), 1);
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// The engine with its trail operations opened for the branching checks.
struct BranchProbe : DpllSolver {
    using DpllSolver::DpllSolver;
    void decide(Lit l)
    {
        new_decision_level();
        unchecked_enqueue(l, nullptr);
    }
    void imply(Lit l) { unchecked_enqueue(l, nullptr); }
};

TEST(DpllBranching, PreferredVariablesRandomDecisionsAndPhaseSaving)
{
    using dpll::mk_lit;
    {
        // The first unassigned preferred variable wins whatever the
        // activities; its phase comes from the requested polarity, else
        // from the phase cache (false first by default).
        Configuration cfg;
        BranchProbe s(&cfg.dpll, nullptr);
        for (int i = 0; i < 4; ++i) s.new_var();
        s.add_preferred_for_branching(2);
        s.add_preferred_for_branching(1);
        s.add_preferred_for_branching(3);
        s.decide(mk_lit(2));
        EXPECT_EQ(s.pick_branch_lit(), mk_lit(1, true));
        s.set_polarity(1, l_True);
        EXPECT_EQ(s.pick_branch_lit(), mk_lit(1));
        s.decide(mk_lit(1));
        EXPECT_EQ(s.pick_branch_lit(), mk_lit(3, true));
        s.clear_preferred_for_branching();
        EXPECT_EQ(s.pick_branch_lit(), mk_lit(0, true)); // equal activities: lowest index
    }
    for (double freq : {0.0, 1.0}) {
        // Frequency 0 never takes the random candidate; frequency 1 takes
        // it at every call while every variable is a free decision variable.
        Configuration cfg;
        cfg.dpll.branching_random_frequency = freq;
        BranchProbe s(&cfg.dpll, nullptr);
        for (int i = 0; i < 8; ++i) s.new_var();
        for (int k = 0; k < 5; ++k) ASSERT_NE(s.pick_branch_lit(), dpll::lit_Undef);
        EXPECT_EQ(s.get_stats().random_decisions, freq == 0.0 ? 0u : 5u) << freq;
    }
    {
        // Phase caching mode 1 saves the literals of the highest level
        // except its first one, and nothing of the lower levels.
        Configuration cfg;
        cfg.dpll.branching_cache_phase = 1;
        BranchProbe s(&cfg.dpll, nullptr);
        for (int i = 0; i < 4; ++i) s.new_var();
        s.decide(mk_lit(0));
        s.imply(mk_lit(1));
        s.decide(mk_lit(2));
        s.imply(mk_lit(3));
        s.cancel_until(0);
        const Lit expected[] = {mk_lit(0, true), mk_lit(1, true), mk_lit(2, true), mk_lit(3)};
        for (int v = 0; v < 4; ++v) {
            s.clear_preferred_for_branching();
            s.add_preferred_for_branching(v);
            EXPECT_EQ(s.pick_branch_lit(), expected[v]) << "variable " << v;
        }
    }
}

} // namespace
} // namespace trux
