// The difference-logic graph against Floyd-Warshall: random edges pushed,
// checked and popped in stack order; consistency verdicts, conflict cycles
// (a closed walk of active edges with negative weight), potentials that
// satisfy every active edge, implied edges (a path of active edges no longer
// than their weight), and learnt lemmas that are valid.
#include "smt/dl/dlsolver.h"

#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

namespace trux {
namespace dl {
namespace {

using la::DNumber;

TEST(DlGraph, EdgesAndTexts)
{
    Edge e(3, 7, DNumber(5, -1), 12);
    EXPECT_EQ(e.to_str(), "x3 -[5 - eps]-> x7 [id: 12]");
    EXPECT_EQ(Edge(0, 4, DNumber(QNumber(-1L, 2L), 0), 3).to_str(), "x0 -[-1/2]-> x4 [id: 3]");
    TermManager mgr;
    la::LinearTermMapper mapper(&mgr);
    Configuration cfg;
    Solver s(&cfg.theory.la, &mapper, &mgr);
    // An upper bound on x - y and a lower bound.
    la::Equation xy;
    xy.add_var(QNumber(1L), 1);
    xy.add_var(QNumber(-1L), 2);
    s.tell_upper_bound(7, 9, &xy, DNumber(5, 0));
    EXPECT_EQ(s.graph().get_edge(14).to_str(), "x2 -[5]-> x1 [id: 7]");
    s.tell_lower_bound(8, 9, &xy, DNumber(5, 0));
    EXPECT_EQ(s.graph().get_edge(16).to_str(), "x1 -[-5]-> x2 [id: 8]");
    s.tell_upper_bound(9, 4, nullptr, DNumber(3, 0));
    EXPECT_EQ(s.graph().get_edge(18).to_str(), "x0 -[3]-> x4 [id: 9]");
    // x - y <= 5 and x - y >= 6 conflict.
    s.tell_lower_bound(10, 9, &xy, DNumber(6, 0));
    s.push_constraint(7);
    EXPECT_TRUE(s.check(false));
    s.push_constraint(10);
    EXPECT_FALSE(s.check(false));
    std::vector<int> cs;
    ASSERT_TRUE(s.get_conflict_set(&cs));
    std::sort(cs.begin(), cs.end());
    EXPECT_EQ(cs, (std::vector<int>{7, 10}));
    // A pop of a constraint never told leaves the verdict; of a told one
    // with nothing active, it clears it.
    s.pop_constraint(55);
    EXPECT_TRUE(s.is_unsat());
    s.pop_constraint(10);
    EXPECT_FALSE(s.is_unsat());
    EXPECT_TRUE(s.check(false));
    s.push_constraint(10);
    ASSERT_FALSE(s.check(false));
    s.pop_constraint(9);
    EXPECT_FALSE(s.is_unsat());
    // An equality and a disequality are told as two edges each.
    s.tell_equal_bound(4, 9, &xy, DNumber(0, 0));
    EXPECT_EQ(s.graph().get_edge(8).to_str(), "x2 -[0]-> x1 [id: 4]");
    EXPECT_EQ(s.graph().get_edge(9).to_str(), "x1 -[0]-> x2 [id: 4]");
    s.tell_diseq_bound(5, 9, &xy, DNumber(2, 0));
    EXPECT_EQ(s.graph().get_edge(10).to_str(), "x1 -[-2 - eps]-> x2 [id: 5]");
    EXPECT_EQ(s.graph().get_edge(11).to_str(), "x2 -[2 - eps]-> x1 [id: 5]");
    EXPECT_TRUE(s.has_constraint(5));
    s.retract_bound(5);
    {
        // A pop of a constraint told but never pushed leaves the active
        // edges of its source alone: x2 - x1 <= 1 then x1 - x2 <= -2 still
        // conflict.
        Solver d(&cfg.theory.la, &mapper, &mgr);
        la::Equation e21, e31;
        e21.add_var(QNumber(1L), 2);
        e21.add_var(QNumber(-1L), 1);
        e31.add_var(QNumber(1L), 3);
        e31.add_var(QNumber(-1L), 1);
        d.tell_upper_bound(1, 20, &e21, DNumber(1, 0));
        d.tell_upper_bound(2, 21, &e31, DNumber(0, 0));
        d.tell_lower_bound(3, 20, &e21, DNumber(2, 0));
        d.push_constraint(1);
        ASSERT_TRUE(d.check(false));
        d.pop_constraint(2);
        d.push_constraint(3);
        EXPECT_FALSE(d.check(false));
    }
    EXPECT_FALSE(s.has_constraint(5));
    EXPECT_FALSE(s.graph().edge_told(10) || s.graph().edge_told(11));
}

// The check, the conflict cycle, the pending list and the potentials, with
// integer weights (the matrix path) and with the same weights halved (the
// delta-rational path).
class DlGraphWeights : public ::testing::TestWithParam<int> {
protected:
    DNumber w(long n, long eps = 0) const { return DNumber(QNumber(n, GetParam()), eps); }
    std::string status(const Graph &g) const
    {
        std::ostringstream o;
        g.dump_debug_status(o);
        return o.str();
    }
    TermManager mgr;
    la::LinearTermMapper mapper{&mgr};
    Configuration cfg;
};

TEST_P(DlGraphWeights, CheckConflictsAndPending)
{
    {
        // Self-loops: a negative one is a conflict of one edge; one of weight
        // 0 is accepted and moves nothing.
        Graph g(&cfg.theory.la, &mapper, &mgr);
        EXPECT_TRUE(g.check(false));
        g.tell_edge(1, Edge(1, 1, w(0), 1));
        g.push_edge(1);
        EXPECT_TRUE(g.check(false));
        EXPECT_EQ(la::cmp(g.potential(1), DNumber()), 0);
        g.tell_edge(2, Edge(3, 3, w(-1), 2));
        g.push_edge(2);
        EXPECT_FALSE(g.check(false));
        EXPECT_EQ(g.cur_conflict(), (std::vector<int>{4}));
    }
    {
        // x1 -> x2 of 3 and x2 -> x1 of -3 form a cycle of weight 0; with
        // -3 - eps the new edge opens the two-edge cycle.
        Graph g(&cfg.theory.la, &mapper, &mgr);
        g.tell_edge(1, Edge(1, 2, w(3), 1));
        g.tell_edge(2, Edge(2, 1, w(-3), 2));
        g.tell_edge(3, Edge(2, 1, w(-3, -1), 3));
        g.push_edge(1);
        g.push_edge(2);
        EXPECT_TRUE(g.check(false));
        const DNumber p1 = g.potential(1), p2 = g.potential(2);
        g.push_edge(3);
        EXPECT_FALSE(g.check(false));
        EXPECT_EQ(g.cur_conflict(), (std::vector<int>{6, 2}));
        // The potential is the one from before the failing check.
        EXPECT_EQ(la::cmp(g.potential(1), p1), 0);
        EXPECT_EQ(la::cmp(g.potential(2), p2), 0);
    }
    {
        // Five pending edges, the third closes a cycle: the first two are
        // active, the third to fifth stay pending, and popping them only
        // takes them off the pending list.
        Graph g(&cfg.theory.la, &mapper, &mgr);
        g.tell_edge(1, Edge(1, 2, w(1), 1));
        g.tell_edge(2, Edge(2, 3, w(1), 2));
        g.tell_edge(3, Edge(3, 1, w(-3), 3));
        g.tell_edge(4, Edge(3, 4, w(0), 4));
        g.tell_edge(5, Edge(4, 5, w(0), 5));
        for (int c = 1; c <= 5; ++c) g.push_edge(c);
        EXPECT_FALSE(g.check(false));
        EXPECT_EQ(g.cur_conflict(), (std::vector<int>{6, 2, 4}));
        EXPECT_FALSE(g.check(false)); // the third is still pending, first
        for (int c = 5; c >= 3; --c) g.pop_edge(c);
        EXPECT_TRUE(g.check(false));
        const std::string st = status(g);
        const std::string e1 = g.get_edge(2).to_str(), e2 = g.get_edge(4).to_str();
        const std::string e3 = g.get_edge(6).to_str(), e4 = g.get_edge(8).to_str(), e5 = g.get_edge(10).to_str();
        EXPECT_NE(st.find("nodes_[1] - pushed: { " + e1 + ", }, notified: { }"), std::string::npos) << st;
        EXPECT_NE(st.find("nodes_[2] - pushed: { " + e2 + ", }, notified: { }"), std::string::npos) << st;
        EXPECT_NE(st.find("nodes_[3] - pushed: { }, notified: { " + e3 + ", " + e4 + ", }"), std::string::npos) << st;
        EXPECT_NE(st.find("nodes_[4] - pushed: { }, notified: { " + e5 + ", }"), std::string::npos) << st;
        // Pushed again, the fourth and fifth are consistent.
        g.push_edge(4);
        g.push_edge(5);
        EXPECT_TRUE(g.check(false));
    }
}

TEST_P(DlGraphWeights, ConflictSetsPotentialsAndReset)
{
    Graph g(&cfg.theory.la, &mapper, &mgr);
    // Both edges of one constraint on the cycle: x2 - x1 > 0 and < 0.
    g.tell_bi_edge(4, Edge(1, 2, w(0, -1), 4), Edge(2, 1, w(0, -1), 4));
    g.push_edge(4);
    EXPECT_FALSE(g.check(false));
    std::vector<int> cs{99};
    EXPECT_TRUE(g.get_conflict_set(&cs));
    EXPECT_EQ(cs, (std::vector<int>{4, 4}));
    g.pop_edge(4);
    // A potential once lowered is kept when a new edge joins known nodes;
    // a node not seen before starts at 0.
    g.tell_edge(5, Edge(1, 2, w(-2), 5));
    g.push_edge(5);
    EXPECT_TRUE(g.check(false));
    const DNumber p2 = g.potential(2);
    EXPECT_EQ(la::cmp(p2, w(-2)), 0);
    g.tell_edge(6, Edge(2, 1, w(7), 6));
    g.tell_edge(7, Edge(2, 9, w(7), 7));
    EXPECT_EQ(la::cmp(g.potential(2), p2), 0);
    EXPECT_EQ(la::cmp(g.potential(9), DNumber()), 0);
    EXPECT_TRUE(g.var_is_known(9));
    g.pop_edge(5);
    g.reset(false);
    EXPECT_FALSE(g.var_is_known(2));
    EXPECT_NE(status(g).find("cur_beta_[2]: "), std::string::npos);
    g.reset(true);
    EXPECT_EQ(status(g).find("cur_beta_[2]: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scales, DlGraphWeights, ::testing::Values(1, 2));

// Two conflicts over x1 -> x2 (1), x2 -> x3 (1) closed by x3 -> x1 of -3
// (constraint 3) and then of -4 (constraint 4): the new edges leave x3 along
// different edges and meet at x1 (a short interpolant x3 -> x1 of -3), and
// the run x1 -> x2 -> x3 is common (a long interpolant x1 -> x3 of 2).
struct LemmaFixture {
    TermManager mgr;
    la::LinearTermMapper mapper{&mgr};
    Configuration cfg;
    const Term_ *x[4] = {};
    const Term_ *atom[5] = {};
    LemmaFixture()
    {
        for (int v = 1; v <= 3; ++v) {
            x[v] = mgr.make_constant(mgr.make_symbol("x" + std::to_string(v), mgr.real_type));
            mapper.set_variable(v, x[v]);
        }
    }
    const Term_ *leq(int from, int to, long w) { return mgr.make_leq(x[to], mgr.make_plus(x[from], mgr.make_number(QNumber(w)))); }
    // Pushes 1, 2, 3 (a conflict), pops 3, pushes 4 (a second conflict);
    // with again, pops 4 and pushes 3 (a third one).
    bool retract_before_second = false;
    bool first_negative = false; // constraint 1 is the negative literal of its atom
    bool no_literals = false;    // the constraints are told without theory literals
    void run(Graph &g, bool again)
    {
        const int ends[5][3] = {{0, 0, 0}, {1, 2, 1}, {2, 3, 1}, {3, 1, -3}, {3, 1, -4}};
        for (int c = 1; c <= 4; ++c) {
            atom[c] = leq(ends[c][0], ends[c][1], ends[c][2]);
            if (!no_literals) mapper.map_constr_to_lit(c, TheoryLit(atom[c], c == 1 && first_negative));
            g.tell_edge(c, Edge(ends[c][0], ends[c][1], DNumber(QNumber(static_cast<long>(ends[c][2])), 0), c));
        }
        for (int c = 1; c <= 3; ++c) g.push_edge(c);
        ASSERT_FALSE(g.check(false));
        g.pop_edge(3);
        if (retract_before_second) g.retract_edge(3);
        g.push_edge(4);
        ASSERT_FALSE(g.check(false));
        if (!again) return;
        g.pop_edge(4);
        g.push_edge(3);
        ASSERT_FALSE(g.check(false));
    }
    std::map<std::string, std::string> stats(const Graph &g, size_t *n)
    {
        std::vector<std::pair<std::string, std::string>> v;
        g.get_stats(v);
        *n = v.size();
        return std::map<std::string, std::string>(v.begin(), v.end());
    }
};

TEST(DlGraphLemmas, ShortAndLongInterpolantsByMode)
{
    struct Case {
        int mode;
        float threshold;
        size_t lemmas;
        const char *searches;
    } cases[] = {{3, 0.5f, 3, "1"}, {1, 0.5f, 2, "1"}, {2, 0.5f, 1, "1"}, {4, 0.5f, 0, "1"},
                 {0, 0.5f, 0, "0"}, {3, 0.7f, 0, "0"}};
    for (const Case &k : cases) {
        LemmaFixture f;
        f.cfg.theory.la.dl_lemma_mode = k.mode;
        f.cfg.theory.la.dl_lemma_threshold = k.threshold;
        Graph g(&f.cfg.theory.la, &f.mapper, &f.mgr);
        f.run(g, false);
        std::vector<Graph::Lemma> got;
        while (g.has_lemmas()) got.push_back(g.get_next_lemma());
        ASSERT_EQ(got.size(), k.lemmas) << "mode " << k.mode;
        size_t n = 0;
        auto st = f.stats(g, &n);
        EXPECT_EQ(st["dl conflicts"], "2");
        EXPECT_EQ(st["dl tlemma searches"], k.searches) << "mode " << k.mode;
        EXPECT_EQ(n, std::string(k.searches) == "0" ? 6u : 9u);
        const Term_ *shortest = f.leq(3, 1, -3), *run = f.leq(1, 3, 2);
        size_t at = 0;
        if (k.mode & 1 && k.lemmas) {
            // The current cycle's stretch first, then the previous one's.
            EXPECT_EQ(got[0].second, (std::vector<const Term_ *>{f.mgr.make_not(f.atom[4]), shortest}));
            EXPECT_EQ(got[0].first, f.mgr.make_or(f.mgr.make_not(f.atom[4]), shortest));
            EXPECT_EQ(got[1].second, (std::vector<const Term_ *>{f.mgr.make_not(f.atom[3]), shortest}));
            at = 2;
            EXPECT_EQ(st["dl short tlemmas"], "2");
        }
        if (k.mode & 2 && k.lemmas) {
            const Term_ *n1 = f.mgr.make_not(f.atom[1]), *n2 = f.mgr.make_not(f.atom[2]);
            EXPECT_EQ(got[at].second, (std::vector<const Term_ *>{n1, n2, run}));
            EXPECT_EQ(got[at].first, f.mgr.make_or(f.mgr.make_or(n1, n2), run));
            EXPECT_EQ(st["dl long tlemmas"], "1");
        }
        if (k.mode == 3 && k.lemmas) {
            EXPECT_EQ(st["dl avg searches for conflicts"], "0.50");
        }
    }
}

TEST(DlGraphLemmas, DuplicateFilterAndEdgeAtoms)
{
    for (bool filter : {false, true}) {
        LemmaFixture f;
        f.cfg.theory.la.dl_lemma_filter_duplicates = filter;
        Graph g(&f.cfg.theory.la, &f.mapper, &f.mgr);
        f.run(g, true);
        size_t queued = 0, n = 0;
        while (g.has_lemmas()) g.get_next_lemma(), ++queued;
        auto st = f.stats(g, &n);
        EXPECT_EQ(st["dl tlemma searches"], "2");
        EXPECT_EQ(queued, filter ? 3u : 6u);
        EXPECT_EQ(st["dl dup short tlemmas"], filter ? "2" : "0");
        EXPECT_EQ(st["dl dup long tlemmas"], filter ? "1" : "0");
    }
    {
        // The previous cycle's closing edge retracted before the second
        // conflict: nothing is learnt from a cycle over an edge no longer told.
        LemmaFixture f;
        Graph g(&f.cfg.theory.la, &f.mapper, &f.mgr);
        f.retract_before_second = true;
        f.run(g, false);
        EXPECT_EQ(g.cur_conflict(), (std::vector<int>{8, 2, 4}));
        EXPECT_FALSE(g.has_lemmas());
    }
    {
        // The negated literal of a negative literal is not (not atom), which
        // a simplifying term manager folds to the atom itself.
        LemmaFixture f;
        f.first_negative = true;
        f.cfg.theory.la.dl_lemma_mode = 2;
        Graph g(&f.cfg.theory.la, &f.mapper, &f.mgr);
        f.run(g, false);
        ASSERT_TRUE(g.has_lemmas());
        Graph::Lemma l = g.get_next_lemma();
        ASSERT_EQ(l.second.size(), 3u);
        EXPECT_EQ(l.second[0], f.mgr.make_not(f.mgr.make_not(f.atom[1])));
    }
    LemmaFixture f;
    Graph g(&f.cfg.theory.la, &f.mapper, &f.mgr);
    const Term_ *zero = f.mgr.make_number(QNumber(0L)), *three = f.mgr.make_number(QNumber(3L));
    EXPECT_EQ(g.do_make_edge_term(0, 2, DNumber(3, 0)), f.mgr.make_leq(f.x[2], f.mgr.make_plus(zero, three)));
    EXPECT_EQ(g.do_make_edge_term(1, 2, DNumber(3, -1)),
              f.mgr.make_not(f.mgr.make_leq(f.mgr.make_plus(f.x[1], three), f.x[2])));
    EXPECT_EQ(g.do_make_not_and_constraints({}), nullptr);
}

// Each interpolant found is logged before its lemmas are built; a stretch
// over an edge without a theory literal is logged and learns nothing.
TEST(DlGraphLemmas, InterpolantsAreLoggedAlsoWithoutLiterals)
{
    for (bool literals : {true, false}) {
        LemmaFixture f;
        Logger logger;
        std::ostringstream log;
        logger.set_stream(&log);
        logger.set_verbosity(2);
        logger.enable_section("DL");
        Graph g(&f.cfg.theory.la, &f.mapper, &f.mgr);
        g.set_logger(&logger);
        f.no_literals = !literals;
        f.run(g, false);
        EXPECT_NE(log.str().find("DL(graph) - found short interpolant: x3 -[<-3,0>]-> x1"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("DL(graph) - found long interpolant: x1 -[<2,0>]-> x3"), std::string::npos) << log.str();
        size_t n = 0;
        while (g.has_lemmas()) g.get_next_lemma(), ++n;
        EXPECT_EQ(n, literals ? 3u : 0u);
    }
}

// The engine's own messages, each at its level above the base level 2,
// and a constraint never told changing nothing and logging nothing.
TEST(DlSolver, MessagesByLevel)
{
    for (int verbosity : {2, 3, 4}) {
        SCOPED_TRACE(verbosity);
        TermManager mgr;
        la::LinearTermMapper mapper(&mgr);
        Configuration cfg;
        Solver s(&cfg.theory.la, &mapper, &mgr);
        Logger logger;
        std::ostringstream log;
        logger.set_stream(&log);
        logger.set_verbosity(verbosity);
        logger.enable_section("DL");
        s.set_logger(&logger);
        la::Equation xy;
        xy.add_var(QNumber(1L), 1);
        xy.add_var(QNumber(-1L), 2);
        s.tell_upper_bound(7, 9, &xy, DNumber(5, 0));
        s.tell_equal_bound(4, 9, &xy, DNumber(0, 0));
        s.tell_lower_bound(10, 9, &xy, DNumber(6, 0));
        s.push_constraint(55);
        s.pop_constraint(55);
        s.push_constraint(7);
        s.push_constraint(10);
        ASSERT_FALSE(s.check(false));
        std::vector<int> cs;
        ASSERT_TRUE(s.get_conflict_set(&cs));
        std::string set = "DL - conflict set: { ";
        for (int c : cs) set += std::to_string(c) + " ";
        set += "}\n";
        std::ostringstream status;
        s.dump_debug_status(status);
        EXPECT_EQ(0u, status.str().rfind("DL - last status: unsat\n", 0)) << status.str();
        s.pop_constraint(10);
        s.retract_bound(4);
        s.retract_bound(4);
        std::string want = "DL - tell constraint: 7 -- x2 -[5]-> x1 [id: 7]\n"
                           "DL - tell constraint: 4 -- x2 -[0]-> x1 [id: 4], x1 -[0]-> x2 [id: 4]\n"
                           "DL - tell constraint: 10 -- x1 -[-6]-> x2 [id: 10]\n";
        if (verbosity >= 4) want += "DL - push constraint: 7\nDL - push constraint: 10\n";
        if (verbosity >= 3) want += "DL - check: unsat\n";
        want += set;
        if (verbosity >= 4) want += "DL - pop constraint: 10\n";
        want += "DL - retract constraint: 4\n";
        EXPECT_EQ(want, log.str());
        EXPECT_EQ(2u, cs.size());
    }
}

// A learnt clause reaches the theory solver as literals in the clause's
// order, a negation becoming the negative literal of its atom.
TEST(DlSolver, LemmasBecomeTheoryLiterals)
{
    LemmaFixture f;
    f.cfg.theory.la.dl_lemma_mode = 3;
    f.cfg.theory.la.dl_lemma_threshold = 0.5f;
    Solver s(&f.cfg.theory.la, &f.mapper, &f.mgr);
    f.run(s.graph(), false);
    ASSERT_TRUE(s.has_lemmas());
    std::vector<TheoryLit> out{TheoryLit(f.atom[1], false)};
    TheorySolver::LemmaResult r = s.get_lemma(out);
    const Term_ *shortest = f.leq(3, 1, -3);
    EXPECT_EQ(out, (std::vector<TheoryLit>{TheoryLit(f.atom[4], true), TheoryLit(shortest, false)}));
    EXPECT_EQ(r.handle, static_cast<const void *>(f.mgr.make_or(f.mgr.make_not(f.atom[4]), shortest)));
    EXPECT_EQ(r.flags, 11);
    EXPECT_EQ(r.term, nullptr);
    EXPECT_EQ(s.get_next_implied(), tlit_Undef);
}

const int64_t INF = 1 << 29;

// All-pairs shortest paths over the active edges.
std::vector<std::vector<int64_t>> floyd(int n, const std::vector<std::tuple<int, int, int64_t>> &edges)
{
    std::vector<std::vector<int64_t>> d(n, std::vector<int64_t>(n, INF));
    for (int i = 0; i < n; ++i) d[i][i] = 0;
    for (auto &e : edges) d[std::get<0>(e)][std::get<1>(e)] = std::min(d[std::get<0>(e)][std::get<1>(e)], std::get<2>(e));
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (d[i][k] < INF && d[k][j] < INF) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
    return d;
}

TEST(DlGraph, RandomEdgesAgreeWithFloydWarshall)
{
    std::mt19937 rng(31337);
    TermManager mgr;
    int cycles = 0, consistent = 0, implied = 0, implied_false = 0;
    for (int round = 0; round < 300; ++round) {
        la::LinearTermMapper mapper(&mgr);
        Configuration cfg;
        Solver s(&cfg.theory.la, &mapper, &mgr);
        const int n = 5, ne = 14;
        std::vector<std::tuple<int, int, int64_t>> told(ne + 1);
        // Some constraints are equalities x_b - x_a = w: both edges.
        std::vector<char> is_eq(ne + 1, 0);
        auto edges_of = [&](int c, std::vector<std::tuple<int, int, int64_t>> &out) {
            out.push_back(told[c]);
            if (is_eq[c]) out.emplace_back(std::get<1>(told[c]), std::get<0>(told[c]), -std::get<2>(told[c]));
        };
        // Odd rounds tell, on two other nodes, an edge of weight 1/2 first:
        // no longer all integer, implications come from the searches
        // instead of the distance matrix.
        if (round % 2) {
            la::Equation e;
            e.add_var(QNumber(1L), 7);
            e.add_var(QNumber(-1L), 8);
            s.tell_upper_bound(ne + 1, 200, &e, DNumber(QNumber(1L, 2L), 0));
        }
        auto tell = [&](int c) {
            int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
            if (a == b) b = (a + 1) % n;
            int64_t w = static_cast<int64_t>(rng() % 11) - 3;
            told[c] = {a, b, w};
            // x_b - x_a <= w as an upper bound on the difference.
            if (a == 0) {
                s.tell_upper_bound(c, b, nullptr, DNumber(QNumber(static_cast<long>(w)), 0));
            } else if (b == 0) {
                s.tell_lower_bound(c, a, nullptr, DNumber(QNumber(static_cast<long>(-w)), 0));
            } else {
                la::Equation e;
                e.add_var(QNumber(1L), b);
                e.add_var(QNumber(-1L), a);
                is_eq[c] = rng() % 4 == 0;
                if (is_eq[c]) {
                    s.tell_equal_bound(c, 100 + c, &e, DNumber(QNumber(static_cast<long>(w)), 0));
                } else {
                    s.tell_upper_bound(c, 100 + c, &e, DNumber(QNumber(static_cast<long>(w)), 0));
                }
            }
        };
        // The last constraint is told in the middle of the search, as an
        // atom made by a lemma or a split is.
        const int late = ne, late_step = static_cast<int>(rng() % 10);
        for (int c = 1; c < late; ++c) tell(c);
        std::vector<int> pushed;
        for (int step = 0; step < 10; ++step) {
            if (step == late_step) tell(late);
            int c = 1 + static_cast<int>(rng() % (step > late_step ? ne : ne - 1));
            if (std::find(pushed.begin(), pushed.end(), c) != pushed.end()) continue;
            pushed.push_back(c);
            s.push_constraint(c);
            bool ok = s.check(false);
            std::vector<std::tuple<int, int, int64_t>> act;
            for (int p : pushed) edges_of(p, act);
            auto d = floyd(n, act);
            bool neg = false;
            for (int i = 0; i < n; ++i) neg = neg || d[i][i] < 0;
            ASSERT_EQ(ok, !neg) << "round " << round;
            if (!ok) {
                ++cycles;
                std::vector<int> cs;
                s.get_conflict_set(&cs);
                std::vector<std::tuple<int, int, int64_t>> cyc;
                for (int c2 : cs) {
                    ASSERT_TRUE(std::find(pushed.begin(), pushed.end(), c2) != pushed.end());
                    edges_of(c2, cyc);
                }
                auto dc = floyd(n, cyc);
                bool cneg = false;
                for (int i = 0; i < n; ++i) cneg = cneg || dc[i][i] < 0;
                ASSERT_TRUE(cneg) << "round " << round;
                s.pop_constraint(pushed.back());
                pushed.pop_back();
                continue;
            }
            ++consistent;
            // The potential satisfies every active edge.
            for (auto &e : act) {
                DNumber lhs = s.potential(std::get<1>(e)) - s.potential(std::get<0>(e));
                ASSERT_LE(la::cmp(lhs, DNumber(QNumber(static_cast<long>(std::get<2>(e))), 0)), 0);
            }
            // Implications hold by a path of active edges; an equality is
            // implied false by a path shorter than one of its edges.
            s.propagate();
            for (int c; (c = s.next_implied()) != 0;) {
                ++implied;
                const Solver::ImplRecord *r = s.last_implied_record();
                std::vector<std::tuple<int, int, int64_t>> why;
                for (int x : r->reason) edges_of(x, why);
                auto dw = floyd(n, why);
                if (c < 0) {
                    ++implied_false;
                    ASSERT_TRUE(is_eq[-c]) << "round " << round;
                    auto &e = told[-c];
                    const int a = std::get<0>(e), b = std::get<1>(e);
                    const int64_t w = std::get<2>(e);
                    ASSERT_TRUE(d[a][b] < w || d[b][a] < -w) << "round " << round;
                    ASSERT_TRUE(dw[a][b] < w || dw[b][a] < -w) << "round " << round;
                    continue;
                }
                ASSERT_FALSE(is_eq[c]) << "round " << round;
                auto &e = told[c];
                ASSERT_LE(d[std::get<0>(e)][std::get<1>(e)], std::get<2>(e)) << "round " << round;
                ASSERT_LE(dw[std::get<0>(e)][std::get<1>(e)], std::get<2>(e)) << "round " << round;
            }
            if (rng() % 3 == 0 && !pushed.empty()) {
                s.pop_constraint(pushed.back());
                pushed.pop_back();
            }
        }
    }
    EXPECT_GT(cycles, 50);
    EXPECT_GT(consistent, 500);
    EXPECT_GT(implied, 100);
    EXPECT_GT(implied_false, 10);
}

} // namespace
} // namespace dl
} // namespace trux
