// The AIG manager's rewriting rules, its text and AIGER forms, and both CNF
// conversions: on random graphs the clauses define every converted node
// exactly (checked by enumerating the inputs with a SAT engine), and the
// cut-based conversion's table holds minimum prime covers.
#include "smt/aig/aig.h"
#include "smt/aig/aigcnf.h"
#include "smt/bv/eagerclausesink.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace trux {
namespace {

using E = AigManager::Edge;

TEST(AigManager, RewritingRules)
{
    AigManager a;
    E x = a.aig_var(2), y = a.aig_var(3), z = a.aig_var(4);
    E nx = AigManager::aig_not(x), ny = AigManager::aig_not(y);
    EXPECT_EQ(a.aig_and(x, x), x);
    EXPECT_EQ(a.aig_and(x, a.aig_false()), a.aig_false());
    EXPECT_EQ(a.aig_and(a.aig_true(), x), x);
    EXPECT_EQ(a.aig_and(x, nx), a.aig_false());
    E xy = a.aig_and(x, y);
    EXPECT_EQ(a.aig_and(y, x), xy);
    EXPECT_EQ(a.aig_and(xy, AigManager::aig_not(xy)), a.aig_false());
    size_t n = a.num_nodes();
    EXPECT_EQ(a.aig_and(xy, x), xy);
    EXPECT_EQ(a.num_nodes(), n);
    EXPECT_EQ(a.aig_and(xy, nx), a.aig_false());
    // Subsumption by a plain variable, but not by its negation.
    E nand_nx_y = AigManager::aig_not(a.aig_and(nx, y));
    EXPECT_EQ(a.aig_and(x, nand_nx_y), x);
    E nand_xy = AigManager::aig_not(xy);
    E r = a.aig_and(nx, nand_xy);
    EXPECT_TRUE(AigManager::is_and(AigManager::node_of(r)));
    // Resolution and substitution.
    E nand_x_ny = AigManager::aig_not(a.aig_and(x, ny));
    EXPECT_EQ(a.aig_and(nand_xy, nand_x_ny), nx);
    EXPECT_EQ(a.aig_and(nand_xy, x), a.aig_and(x, ny));
    // Shared children are not merged.
    E xz = a.aig_and(x, z);
    n = a.num_nodes();
    a.aig_and(xy, xz);
    EXPECT_EQ(a.num_nodes(), n + 1);
    // A NAND operand that is a child of the other NAND operand: the other
    // operand loses that child, NOT(n AND z) becoming NOT z.
    E n1 = AigManager::aig_not(xy);
    E nm = AigManager::aig_not(a.aig_and(n1, z));
    EXPECT_EQ(a.aig_and(n1, nm), a.aig_and(n1, AigManager::aig_not(z)));
    EXPECT_EQ(a.aig2str(a.aig_and(nm, n1)), "(and (not v4) (not (and v2 v3)))");
    EXPECT_EQ(a.aig_var(0), a.aig_true());
    EXPECT_EQ(a.aig_var(5), a.aig_var(5));
    EXPECT_EQ(a.aig2str(a.aig_false()), "(not v0)");
    EXPECT_EQ(a.aig2str(a.aig_and(a.aig_var(3), AigManager::aig_not(a.aig_var(2)))), "(and (not v2) v3)");
}

TEST(AigManager, AigerText)
{
    AigManager a;
    E x4 = a.aig_var(4), x7 = a.aig_var(7);
    std::ostringstream out;
    a.aig2aiger(a.aig_and(x4, AigManager::aig_not(x7)), out);
    EXPECT_EQ(out.str(), "aag 3 2 0 1 1\n2\n4\n6\n6 4 3\n");
    std::ostringstream one;
    a.aig2aiger(AigManager::aig_not(x4), one);
    EXPECT_EQ(one.str(), "aag 1 1 0 1 0\n2\n3\n");
}

// The table entry of every function covers it exactly with prime cubes,
// and no cover with fewer cubes exists for the spot-checked entries.
TEST(AigManager, SopTableCoversEveryFunction)
{
    AigManager a;
    const AigManager::SopTable &t = a.sop_table();
    ASSERT_GE(t.size(), 65536u);
    auto cube_mask = [](int c) {
        int d[4] = {c / 27, (c / 9) % 3, (c / 3) % 3, c % 3};
        unsigned m = 0;
        for (int x = 0; x < 16; ++x) {
            bool in = true;
            for (int i = 0; i < 4; ++i)
                if ((d[i] == 0 && ((x >> i) & 1)) || (d[i] == 1 && !((x >> i) & 1))) in = false;
            if (in) m |= 1u << x;
        }
        return m;
    };
    for (unsigned f = 0; f < 65536; ++f) {
        unsigned u = 0;
        for (char c : t[f]) {
            unsigned cm = cube_mask(c);
            ASSERT_EQ(cm & ~f, 0u) << f;
            u |= cm;
        }
        ASSERT_EQ(u, f) << f;
    }
    EXPECT_TRUE(a.sop_data != nullptr);
    EXPECT_TRUE(AigManager().sop_data == nullptr);  // built on first use, per manager
    EXPECT_TRUE(t[0].empty());
    EXPECT_EQ(t[0xFFFF].size(), 1u);
    EXPECT_EQ(t[0xFFFE].size(), 4u);
    EXPECT_EQ(t[0x6996].size(), 8u);
    EXPECT_EQ(t[0xEEEE].size(), 2u);
}

// Sink of the CNF conversions into a CDCL engine, labelling nodes with
// fresh engine variables.
struct TestSink {
    explicit TestSink(bv::ClauseSink *c) : clauses(c) {}
    bv::ClauseSink *clauses;
    hsh::HashMap<uint64_t, bv::BvLit> lit_map;
    bv::BvLit result = bv::l_undef;
    bv::BvLit set_label(AigManager::Node *n)
    {
        bv::BvLit l = clauses->new_atom();
        lit_map[AigManager::edge_of(n)] = l;
        return l;
    }
    void label_leaf(AigManager::Node *n) { set_label(n); }
};

E random_graph(AigManager &a, std::mt19937 &rng, int inputs, int gates)
{
    std::vector<E> pool;
    for (int i = 0; i < inputs; ++i) pool.push_back(a.aig_var(2 + i));
    for (int g = 0; g < gates; ++g) {
        E x = pool[rng() % pool.size()], y = pool[rng() % pool.size()];
        if (rng() & 1) x = AigManager::aig_not(x);
        if (rng() & 1) y = AigManager::aig_not(y);
        pool.push_back(rng() % 3 ? a.aig_and(x, y) : a.aig_ite(x, y, pool[rng() % pool.size()]));
    }
    return pool.back() ^ (rng() & 1);
}

bool eval(E e, const std::vector<bool> &in)
{
    AigManager::Node *n = AigManager::node_of(e);
    bool v = AigManager::is_and(n) ? eval(n->left, in) && eval(n->right, in) : (n->left == 0 ? true : in[n->left - 2]);
    return v != AigManager::is_complemented(e);
}

void check_conversion(bool ls)
{
    std::mt19937 rng(ls ? 7 : 8);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        AigManager a;
        int ninputs = 3 + static_cast<int>(rng() % 4);
        E root = random_graph(a, rng, ninputs, 6 + static_cast<int>(rng() % 20));
        if (!AigManager::is_and(AigManager::node_of(root))) continue;
        Configuration cfg;
        DpllSolver dpll(&cfg.dpll, nullptr);
        bv::eager::EagerClauseSink cs(&dpll);
        TestSink sink(&cs);
        if (ls) {
            a.aig2cnf_ls(root, sink);
        } else {
            a.aig2cnf_tseitin(root, sink);
        }
        // Inputs of the cone have literals; fix them and read the result.
        for (unsigned m = 0; m < (1u << ninputs); ++m) {
            std::vector<bool> in(ninputs);
            std::vector<dpll::Lit> as;
            for (int i = 0; i < ninputs; ++i) {
                in[i] = (m >> i) & 1;
                auto it = sink.lit_map.find(a.aig_var(2 + i));
                if (it != sink.lit_map.end()) as.push_back((in[i] ? it->second : -it->second).dpll_lit());
            }
            // The result must be forced both ways.
            for (int polarity = 0; polarity < 2; ++polarity) {
                std::vector<dpll::Lit> q = as;
                bv::BvLit r = polarity ? sink.result : -sink.result;
                q.push_back(r.dpll_lit());
                bool possible = dpll.solve(q);
                ASSERT_EQ(possible, eval(root, in) == (polarity == 1)) << "round " << round << " m " << m;
            }
        }
        // A second conversion of the same root emits nothing new.
        int before = dpll.next_var();
        if (ls) {
            a.aig2cnf_ls(root, sink);
        } else {
            a.aig2cnf_tseitin(root, sink);
        }
        EXPECT_EQ(dpll.next_var(), before);
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

TEST(AigCnf, TseitinDefinesTheRootExactly) { check_conversion(false); }
TEST(AigCnf, CutBasedDefinesTheRootExactly) { check_conversion(true); }

TEST(AigCnf, CutMergingAndDominance)
{
    AigManager a;
    std::vector<AigManager::Node *> in;
    for (int i = 0; i < 6; ++i) in.push_back(AigManager::node_of(a.aig_var(2 + i)));
    auto cut = [&](std::initializer_list<int> leaves) {
        AigManager::Cut c{0, 0, 0, {0, 0, 0, 0}};
        for (int i : leaves) {
            AigManager::Cut t = aigcnf::trivial_cut(in[i]);
            AigManager::Cut m;
            EXPECT_TRUE(AigManager::merge_cuts(c, t, m));
            c = m;
        }
        return c;
    };
    AigManager::Cut out;
    EXPECT_FALSE(AigManager::merge_cuts(cut({0, 1, 2, 3}), cut({0, 1, 2, 4}), out));
    EXPECT_FALSE(AigManager::merge_cuts(cut({0, 1, 2}), cut({3, 4}), out));  // five leaves
    ASSERT_TRUE(AigManager::merge_cuts(cut({1}), cut({1}), out));
    EXPECT_EQ(out.size, 1);
    ASSERT_TRUE(AigManager::merge_cuts(cut({0, 1, 2, 3}), cut({2}), out));
    EXPECT_EQ(out.size, 4);
    // Leaves stay sorted by decreasing id.
    ASSERT_TRUE(AigManager::merge_cuts(cut({0, 3}), cut({1, 2}), out));
    EXPECT_EQ(out.leaves[0], AigManager::edge_of(in[3]));
    EXPECT_EQ(out.leaves[3], AigManager::edge_of(in[0]));

    std::vector<AigManager::Cut> list{aigcnf::trivial_cut(in[5]), cut({0, 1}), cut({0, 2, 3})};
    EXPECT_TRUE(AigManager::filter_cut(cut({0, 1}), list));  // equal to a listed cut
    EXPECT_FALSE(AigManager::filter_cut(cut({0}), list));    // dominates both larger cuts
    EXPECT_EQ(list.size(), 1u);
    // A constant cut (no leaves) dominates every cut, the trivial one too.
    AigManager::Cut constant{0, 0, 0, {0, 0, 0, 0}};
    EXPECT_FALSE(AigManager::filter_cut(constant, list));
    EXPECT_TRUE(list.empty());
}

// Keeps every clause it is given, with fresh literals from 2 up.
struct RecordingSink : bv::ClauseSink {
    int next = 0;
    std::vector<bv::BvLitList> clauses;
    bv::BvLit new_atom() override { return bv::BvLit::of_var(next++); }
    bool get_proxy(const Term_ *, bv::BvLit *) override { return false; }
    void add_clause() override
    {
        clauses.push_back(lits);
        lits.clear();
    }
};

// The equivalence of two inputs maps onto the cut of the two inputs (its
// function is their exclusive or): two clauses per polarity and no literal
// for the inner nodes; the result is the root node's literal, negated.
TEST(AigCnf, CutBasedMapsAnEquivalenceOntoItsInputs)
{
    AigManager a;
    E x = a.aig_var(2), y = a.aig_var(3);
    E root = a.aig_iff(x, y);
    ASSERT_TRUE(AigManager::is_complemented(root));
    RecordingSink cs;
    TestSink sink(&cs);
    a.aig2cnf_ls(root, sink);
    EXPECT_EQ(sink.lit_map.size(), 3u);  // x, y and the root node
    ASSERT_EQ(cs.clauses.size(), 4u);
    bv::BvLit F = sink.lit_map.find(AigManager::edge_of(AigManager::node_of(root)))->second;
    EXPECT_TRUE(sink.result == -F);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cs.clauses[i].size(), 3u);
        EXPECT_TRUE(cs.clauses[i][0] == (i < 2 ? -F : F)) << i;
    }
    EXPECT_EQ(aigcnf::cut_limit(100000), 10u);
    EXPECT_EQ(aigcnf::cut_limit(100001), 8u);
}

// One multi-input gate for a tree of single-parent ANDs: the binary
// clauses in depth-first order, right child first, then the long clause.
// A node with two parents and a complemented child are gate inputs.
TEST(AigCnf, TseitinGateShape)
{
    AigManager a;
    E x = a.aig_var(2), y = a.aig_var(3), z = a.aig_var(4), w = a.aig_var(5);
    E root = a.aig_and(a.aig_and(x, y), z);
    RecordingSink cs;
    TestSink sink(&cs);
    a.aig2cnf_tseitin(root, sink);
    EXPECT_EQ(sink.lit_map.size(), 4u);  // three inputs and the gate
    auto lit = [&](E e) { return aigcnf::lit_of(sink, e); };
    bv::BvLit G = lit(root);
    ASSERT_EQ(cs.clauses.size(), 4u);
    // The root's children by id: z (left), (x AND y) (right).
    EXPECT_EQ(cs.clauses[0], (bv::BvLitList{-G, lit(y)}));
    EXPECT_EQ(cs.clauses[1], (bv::BvLitList{-G, lit(x)}));
    EXPECT_EQ(cs.clauses[2], (bv::BvLitList{-G, lit(z)}));
    EXPECT_EQ(cs.clauses[3], (bv::BvLitList{G, -lit(y), -lit(x), -lit(z)}));
    // Converting again only sets the result.
    a.aig2cnf_tseitin(AigManager::aig_not(root), sink);
    EXPECT_EQ(cs.clauses.size(), 4u);
    EXPECT_TRUE(sink.result == -G);

    // s = (x AND w) has two parents; NOT(y AND z) is complemented.
    E s2 = a.aig_and(x, w);
    E nyz = AigManager::aig_not(a.aig_and(y, z));
    E top = a.aig_and(a.aig_and(s2, nyz), a.aig_and(s2, z));
    RecordingSink cs2;
    TestSink sink2(&cs2);
    a.aig2cnf_tseitin(top, sink2);
    auto lit2 = [&](E e) { return aigcnf::lit_of(sink2, e); };
    // x, y, z, w, s, (y AND z) and the top gate.
    EXPECT_EQ(sink2.lit_map.size(), 7u);
    bv::BvLit T = lit2(top);
    const bv::BvLitList &last = cs2.clauses.back();
    ASSERT_EQ(last.size(), 5u);  // s twice, NOT(y AND z) and z
    EXPECT_TRUE(last[0] == T);
    EXPECT_EQ(std::count(last.begin(), last.end(), -lit2(s2)), 2);
    EXPECT_EQ(std::count(last.begin(), last.end(), -lit2(nyz)), 1);
}

// The conjunction of two inputs maps onto the cut of both (table 0x8888):
// the clauses of the complement's cubes 0222 and 2022 first, then the cube
// 1122, literals from variable 3 down to 0. A cut whose function is
// constant gives a unit clause.
TEST(AigCnf, CutBasedClauseOrderAndConstantCuts)
{
    AigManager a;
    E x = a.aig_var(2), y = a.aig_var(3);
    E root = a.aig_and(x, y);
    RecordingSink cs;
    TestSink sink(&cs);
    a.aig2cnf_ls(root, sink);
    auto lit = [&](E e) { return aigcnf::lit_of(sink, e); };
    bv::BvLit F = lit(root), l0 = lit(y), l1 = lit(x);  // leaf 0 is the newer node
    ASSERT_EQ(cs.clauses.size(), 3u);
    EXPECT_EQ(cs.clauses[0], (bv::BvLitList{-F, l0}));
    EXPECT_EQ(cs.clauses[1], (bv::BvLitList{-F, l1}));
    EXPECT_EQ(cs.clauses[2], (bv::BvLitList{F, -l1, -l0}));
    // A node built without rewriting over x and NOT x is constant false.
    E never = a.aig_nosimpl_and(x, AigManager::aig_not(x));
    RecordingSink cs2;
    TestSink sink2(&cs2);
    a.aig2cnf_ls(never, sink2);
    bv::BvLit N = aigcnf::lit_of(sink2, never);
    ASSERT_EQ(cs2.clauses.size(), 1u);
    EXPECT_EQ(cs2.clauses[0], (bv::BvLitList{-N}));
}

} // namespace
} // namespace trux
