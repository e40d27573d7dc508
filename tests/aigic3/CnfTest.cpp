#include <gtest/gtest.h>

#include <random>
#include <set>

#include "aig_eval.h"
#include "aigic3/aig.h"
#include "aigic3/cnf.h"
#include "aigic3/zsatsolver.h"

using namespace grendal;
using grendal_test::eval_word;
using grendal_test::enum_word;

namespace {

// Records clauses and frozen variables.
struct RecSink : CnfSink {
    int vars = 0;
    std::vector<std::vector<SatLit>> clauses;
    std::vector<int> frozen;
    int new_var() override { return ++vars; }
    bool add_clause(const std::vector<SatLit>& c) override {
        clauses.push_back(c);
        return true;
    }
    void set_frozen(int v, bool b) override {
        if (b) frozen.push_back(v);
    }
    using CnfSink::add_clause;
};

TEST(SopTable, MinimumCoverSizes) {
    AigManager::SopTable t;
    AigManager::cnf_init_sop_data(t);
    size_t hist[9] = {0};
    for (uint32_t f = 0; f < 65536; ++f) {
        ASSERT_LE(t.count(f), 8u);
        hist[t.count(f)]++;
    }
    const size_t expected[9] = {1, 81, 1804, 13472, 28904, 17032, 3704, 512, 26};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(hist[i], expected[i]) << i;
    EXPECT_EQ(t.count(0x6996), 8u);
    // Every cover is exact: its cubes are implicants of the table and
    // together take in each of its minterms.
    uint16_t cube_mask[81];
    for (int c = 0; c < 81; ++c) {
        int d[4] = {c / 27, (c / 9) % 3, (c / 3) % 3, c % 3};
        cube_mask[c] = 0;
        for (int x = 0; x < 16; ++x) {
            bool in = true;
            for (int i = 0; i < 4; ++i) in = in && (d[i] == 2 || ((x >> i) & 1) == d[i]);
            if (in) cube_mask[c] = uint16_t(cube_mask[c] | (1u << x));
        }
    }
    for (uint32_t f = 0; f < 65536; ++f) {
        uint16_t u = 0;
        for (uint32_t k = t.offsets[f]; k < t.offsets[f + 1]; ++k) {
            ASSERT_LT(t.codes[k], 81u);
            ASSERT_EQ(cube_mask[t.codes[k]] & ~f, 0) << f;
            u = uint16_t(u | cube_mask[t.codes[k]]);
        }
        ASSERT_EQ(u, f);
    }
    // Examples of single-cube tables (code: base 3, input 0 most significant).
    struct { uint16_t table; int code; } ex[] = {
        {0x0001, 0}, {0x0002, 27}, {0xAAAA, 1 * 27 + 2 * 9 + 2 * 3 + 2}, {0x5555, 0 * 27 + 26},
        {0x8888, 27 + 9 + 6 + 2}, {0x00FF, 2 * 27 + 2 * 9 + 2 * 3 + 0}, {0xFFFF, 80}};
    for (auto e : ex) {
        ASSERT_EQ(t.count(e.table), 1u) << e.table;
        EXPECT_EQ(t.codes[t.offsets[e.table]], e.code) << e.table;
    }
}

TEST(CnfConvSimple, ClauseShapes) {
    AigManager m;
    RecSink sink;
    CnfConv conv(&m, &sink, true, true, false);
    ASSERT_EQ(sink.clauses.size(), 1u);  // unit clause for the constant
    EXPECT_TRUE(sink.frozen.empty());
    EXPECT_EQ(conv.clausify(m.aig_true()), 1);
    EXPECT_EQ(conv.clausify(m.aig_false()), -1);
    Aig x = m.aig_var(1), y = m.aig_var(2), z = m.aig_var(3);
    EXPECT_EQ(conv.lookup(x), satLit_Undef);
    SatLit lx = conv.clausify(x);
    EXPECT_EQ(sink.vars, 2);
    EXPECT_EQ(sink.clauses.size(), 1u);
    EXPECT_EQ(conv.clausify(AigManager::aig_not(x)), -lx);
    Aig f = m.aig_and(x, m.aig_and(y, z));
    sink.clauses.clear();
    conv.clausify(f);
    ASSERT_EQ(sink.clauses.size(), 4u);  // one 3-input AND
    int bin = 0, big = 0;
    for (auto& c : sink.clauses) {
        if (c.size() == 2) ++bin;
        else if (c.size() == 4) ++big;
    }
    EXPECT_EQ(bin, 3);
    EXPECT_EQ(big, 1);
    EXPECT_EQ(sink.vars, 5);  // const, x, y, z, the AND
    EXPECT_EQ(sink.frozen.size(), 4u);
    sink.clauses.clear();
    conv.clausify(AigManager::aig_not(f));
    EXPECT_TRUE(sink.clauses.empty());
    // A shared positive AND keeps its own definition.
    AigManager m2;
    RecSink s2;
    CnfConv c2(&m2, &s2, true);
    Aig a = m2.aig_var(1), b = m2.aig_var(2), c = m2.aig_var(3), d = m2.aig_var(4);
    Aig ab = m2.aig_and(a, b);
    Aig g = m2.aig_and(AigManager::aig_not(m2.aig_and(ab, c)), AigManager::aig_not(m2.aig_and(ab, d)));
    c2.clausify(g);
    EXPECT_NE(c2.lookup(ab), satLit_Undef);
}

// Reference counts: the number of expanded users of each node, also when a
// node built without rewriting has one node as both of its inputs.
TEST(CnfConvSimple, ReferenceCountsCountUsers) {
    AigManager m;
    RecSink sink;
    CnfConv conv(&m, &sink, true);
    Aig x = m.aig_var(1), y = m.aig_var(2);
    Aig g = m.aig_and(x, y);
    Aig root = m.aig_and(m.aig_nosimpl_and(g, AigManager::aig_not(g)), x);
    AigManager::CnfData_& d = *conv.cnfdata;
    CnfConv::ClauseSink cs(&conv);
    AigManager::find_parents(d.stack, root, d.refs, d.seen, cs);
    EXPECT_EQ(d.refs[root], 0);
    EXPECT_EQ(d.refs[g], 1);
    EXPECT_EQ(d.refs[x], 2);  // g and the root
    EXPECT_EQ(d.refs[y], 1);
}

TEST(CnfConvCuts, ClauseShapes) {
    AigManager m;
    RecSink sink;
    CnfConv conv(&m, &sink, false);
    Aig x = m.aig_var(1), y = m.aig_var(2);
    Aig f = m.aig_and(x, y);
    sink.clauses.clear();
    SatLit v = conv.clausify(f);
    ASSERT_EQ(sink.clauses.size(), 3u);
    SatLit vx = conv.lookup(x), vy = conv.lookup(y);
    // Leaf 0 is the variable of larger id (y).
    EXPECT_EQ(sink.clauses[0], (std::vector<SatLit>{-v, vy}));
    EXPECT_EQ(sink.clauses[1], (std::vector<SatLit>{-v, vx}));
    EXPECT_EQ(sink.clauses[2], (std::vector<SatLit>{v, -vx, -vy}));
    sink.clauses.clear();
    conv.clausify(AigManager::aig_not(f));
    EXPECT_TRUE(sink.clauses.empty());
    // Exclusive or of two fresh variables: one variable, four clauses.
    Aig a = m.aig_var(3), b = m.aig_var(4);
    Aig xo = AigManager::aig_not(m.aig_and(AigManager::aig_not(m.aig_and(a, AigManager::aig_not(b))),
                                           AigManager::aig_not(m.aig_and(AigManager::aig_not(a), b))));
    int before = sink.vars;
    conv.clausify(xo);
    EXPECT_EQ(sink.clauses.size(), 4u);
    EXPECT_EQ(sink.vars - before, 3);  // a, b and the XOR node
    // A constant function on a cut: one unit clause.
    Aig p = m.aig_var(5), q = m.aig_var(6);
    Aig pq = m.aig_nosimpl_and(p, q), pnq = m.aig_nosimpl_and(p, AigManager::aig_not(q));
    Aig contra = m.aig_nosimpl_and(pq, pnq);
    sink.clauses.clear();
    SatLit cl = conv.clausify(contra);
    ASSERT_EQ(sink.clauses.size(), 1u);
    EXPECT_EQ(sink.clauses[0], std::vector<SatLit>{-cl});
}

// A node whose inputs give no cut besides its own trivial one keeps area
// flow 1; the chosen cut of an AND of two variables has its two leaves.
TEST(CnfConvCuts, AreaFlowAndChoice) {
    AigManager m;
    RecSink sink;
    CnfConv conv(&m, &sink, false);
    Aig x = m.aig_var(1), y = m.aig_var(2);
    Aig f = m.aig_and(x, y);
    conv.clausify(f);
    AigManager::CnfData_& d = *conv.cnfdata;
    EXPECT_EQ(d.area_flow[x], 1);
    ASSERT_GE(d.cuts[f].size(), 2u);
    EXPECT_EQ(d.cuts[f][0].size, 2);
    EXPECT_EQ(d.cuts[f][0].truth, 0x8888);
    // cost: 10 x (1 + 2 cubes) + 1 per leaf, plus one
    EXPECT_EQ(d.area_flow[f], 33);
}

// A converter that borrows work data leaves it to its giver: renewing or
// replacing it does not free the giver's data.
TEST(CnfConv, BorrowedWorkDataStaysTheGivers) {
    AigManager m;
    RecSink sink;
    CnfConv owner(&m, &sink, false);
    {
        CnfConv guest(&m, &sink, false);
        guest.set_cnfdata(owner.cnfdata);
        EXPECT_FALSE(guest.owns_cnfdata);
        Aig x = m.aig_var(1), y = m.aig_var(2);
        EXPECT_NE(guest.clausify(m.aig_and(x, y)), satLit_Undef);
        guest.gc();
        EXPECT_TRUE(guest.owns_cnfdata);
        EXPECT_NE(guest.cnfdata, owner.cnfdata);
    }
    Aig z = m.aig_var(3), w = m.aig_var(4);
    EXPECT_NE(owner.clausify(m.aig_and(z, w)), satLit_Undef);
}

// Both encodings are checked by meaning: for every assignment of the
// variables, the solver under those assumptions must give the root literal
// the value of simulation.
class CnfMeaning : public ::testing::TestWithParam<bool> {};

TEST_P(CnfMeaning, AgreesWithSimulation) {
    bool simple = GetParam();
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        AigManager m;
        std::vector<Aig> pool;
        const int nv = 6;
        for (int i = 1; i <= nv; ++i) pool.push_back(m.aig_var(i));
        for (int k = 0; k < 40; ++k) {
            size_t i = rng() % pool.size(), j = rng() % pool.size();
            bool raw = rng() % 4 == 0;
            Aig a = pool[i] ^ (rng() & 1), b = pool[j] ^ (rng() & 1);
            pool.push_back(raw ? m.aig_nosimpl_and(a, b) : m.aig_and(a, b));
        }
        ZsatSolver solver(false);
        CnfConv conv(&m, &solver, simple, false, true);
        std::vector<SatLit> roots;
        for (size_t k = nv; k < pool.size(); k += 3) {
            const bool fresh = conv.lookup(pool[k]) == satLit_Undef;
            roots.push_back(conv.clausify(pool[k] ^ (k & 1)));
            if (!fresh || !AigManager::is_and(pool[k])) continue;
            // A node defined now: its relevance set is its own variable and,
            // down through the inner ANDs folded into definitions (which get
            // no variable), the variable and the relevance set of every node
            // reached that has one. The cut-based encoding may leave out
            // leaves its cut functions do not depend on (the constant's cut
            // is empty), so there the set only lies within that bound.
            std::set<int> expect{std::abs(roots.back())}, seen;
            std::vector<Aig> todo{AigManager::left(pool[k]), AigManager::right(pool[k])};
            while (!todo.empty()) {
                Aig c = AigManager::node(todo.back());
                todo.pop_back();
                if (!seen.insert((int)AigManager::id(c)).second) continue;
                if (SatLit v = conv.lookup(c)) {
                    expect.insert(std::abs(v));
                    for (int u : conv.relevant(c)) expect.insert(u);
                } else if (AigManager::is_and(c)) {
                    todo.push_back(AigManager::left(c));
                    todo.push_back(AigManager::right(c));
                }
            }
            const auto& rel = conv.relevant(pool[k]);
            const std::set<int> got(rel.begin(), rel.end());
            if (simple) {
                EXPECT_EQ(got, expect) << "round " << round << " node " << k;
            } else {
                EXPECT_TRUE(got.count(std::abs(roots.back()))) << "round " << round << " node " << k;
                for (int u : got) EXPECT_TRUE(expect.count(u)) << "round " << round << " node " << k << " var " << u;
            }
        }
        std::vector<SatLit> vars;
        for (int i = 1; i <= nv; ++i) vars.push_back(conv.clausify(m.aig_var(i)));
        auto var = [](int32_t i) { return enum_word(i, 0); };
        for (uint64_t asg = 0; asg < (1u << nv); ++asg) {
            std::vector<SatLit> assume;
            for (int i = 0; i < nv; ++i) assume.push_back((asg >> i) & 1 ? vars[i] : -vars[i]);
            ASSERT_TRUE(solver.solve(assume));
            size_t r = 0;
            for (size_t k = nv; k < pool.size(); k += 3, ++r) {
                bool expect = (eval_word(pool[k] ^ (k & 1), var) >> asg) & 1;
                ASSERT_EQ(solver.get_model_value(roots[r]), expect ? satValue_True : satValue_False)
                    << "round " << round << " node " << k << " asg " << asg;
            }
        }
        // Relevance sets hold the variables of the encoded cone.
        for (size_t k = nv; k < pool.size(); k += 3) {
            Aig n = pool[k];
            if (conv.lookup(n) == satLit_Undef) continue;
            const auto& rel = conv.relevant(n);
            if (AigManager::is_and(n) && !rel.empty()) {
                EXPECT_TRUE(rel.count(std::abs(conv.lookup(n))));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, CnfMeaning, ::testing::Values(true, false));

}  // namespace
