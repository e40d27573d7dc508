// EUF interpolants: unsatisfiable conjunctions of equality literals over
// constants and uninterpreted functions are split at random into A and B;
// the interpolant of the closure's conflict proof must follow from A, be
// inconsistent with B and use only symbols both sides share (checked with
// z3). Plus graph construction, colouring and the splitting of mixed
// equalities on small fixtures.
#include "smt/euf/eufinterpolator.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/euf/eufsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>
#include <set>

namespace trux {
namespace {

using itp::TheoryAtomClassifier;

struct ItpFixture : ::testing::Test {
    TermManager mgr;
    StdTermSimplifier simp{&mgr};
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({I, I}, I));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({I}, mgr.bool_type));

    ItpFixture()
    {
        mgr.simplifier = &simp;
        mgr.simplification_enabled = true;
        ac.solver = &dpll;
    }
    const Term_ *k(const std::string &n) { return mgr.make_constant(mgr.make_symbol(n, I)); }
    const Term_ *F(const Term_ *x) { return mgr.make_uninterpreted_function(f, {x}); }
    // The conflict of A: a = c, f(a) = d and B: c = b, f(b) != d, its atoms
    // told to the classifier.
    euf::EqProof *mixed_congruence(euf::Solver &cc, TheoryAtomClassifier &tc);

    static void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
    {
        std::vector<const Term_ *> st{t};
        while (!st.empty()) {
            const Term_ *u = st.back();
            st.pop_back();
            if (!m.is_interpreted(u->symbol))
                out.insert(u->symbol);
            for (uint64_t i = 0; i < u->arity(); ++i)
                st.push_back(u->children[i]);
        }
    }
};

// Literals: (atom, polarity). Returns the conflict proof of their
// conjunction, or null when it is consistent.
euf::EqProof *conflict_proof(euf::Solver &cc, const std::vector<std::pair<const Term_ *, bool>> &lits)
{
    for (auto &l : lits)
        cc.tell_atom(l.first);
    for (auto &l : lits) {
        cc.push_constraint(l.first, l.second);
        if (!cc.check())
            break;
    }
    if (cc.check())
        return nullptr;
    std::vector<const Term_ *> why;
    bool nf;
    return cc.get_conflict(why, nf);
}

euf::EqProof *ItpFixture::mixed_congruence(euf::Solver &cc, TheoryAtomClassifier &tc)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c"), *d = k("d");
    cc.proofs_enabled = true;
    const Term_ *fa_d = mgr.make_equal(F(a), d), *fb_d = mgr.make_equal(F(b), d);
    tc.add_A_atom(mgr.make_equal(a, c));
    tc.add_A_atom(fa_d);
    tc.add_B_atom(mgr.make_equal(c, b));
    tc.add_B_atom(fb_d);
    return conflict_proof(
        cc, {{mgr.make_equal(a, c), true}, {fa_d, true}, {mgr.make_equal(c, b), true}, {fb_d, false}});
}

TEST_F(ItpFixture, RandomPartitionsGiveInterpolantsCheckedByZ3)
{
    if (!testing::Z3Batch::available())
        GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(zelk_test::campaign_seed(77));
    testing::Z3Batch z3;
    std::vector<std::string> texts;
    int made = 0;
    const int wanted = zelk_test::campaign_rounds(60, 500);
    for (int round = 0; round < 3 * wanted && made < wanted; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 5; ++i)
            pool.push_back(k("c" + std::to_string(i)));
        if (round % 3 == 0) { // numerals: conflicts that equate two numbers
            pool.push_back(mgr.make_number(1));
            pool.push_back(mgr.make_number(2));
        }
        for (int i = 0; i < 5; ++i) {
            const Term_ *x = pool[rng() % pool.size()];
            pool.push_back(rng() % 2 ? F(x) : mgr.make_uninterpreted_function(g, {x, pool[rng() % pool.size()]}));
        }
        std::vector<std::pair<const Term_ *, bool>> lits;
        for (int i = 0; i < 9; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            if (x == y)
                continue;
            const Term_ *a = rng() % 6 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y);
            if (a->symbol->arity == 0)
                continue;
            lits.emplace_back(a, rng() % 4 != 0);
        }
        euf::Solver cc(mgr);
        cc.proofs_enabled = true;
        euf::EqProof *pr = conflict_proof(cc, lits);
        if (!pr)
            continue;
        // Random partition: each literal to A or B. An atom with literals
        // on both sides is common, and its literals count as B (as the
        // resolution-proof interpolator treats them).
        TheoryAtomClassifier tc(&ac);
        std::vector<bool> to_a;
        std::set<const Term_ *> atoms_a, atoms_b;
        std::set<const Symbol *> sa, sb;
        for (auto &l : lits) {
            to_a.push_back(rng() % 2);
            (to_a.back() ? atoms_a : atoms_b).insert(l.first);
            symbols_of(mgr, l.first, to_a.back() ? sa : sb);
        }
        const Term_ *A = mgr.true_term, *B = mgr.true_term;
        for (size_t i = 0; i < lits.size(); ++i) {
            const Term_ *a = lits[i].first;
            const Term_ *t = lits[i].second ? a : mgr.make_not(a);
            if (to_a[i])
                tc.add_A_atom(a);
            else
                tc.add_B_atom(a);
            if (atoms_a.count(a) && !atoms_b.count(a))
                A = mgr.make_and(A, t);
            else
                B = mgr.make_and(B, t);
        }
        euf::Interpolator itp(&mgr, &cc);
        const Term_ *I = nullptr;
        try {
            I = itp.get_interpolant(&tc, pr);
        } catch (const Exception &e) {
            // An atom on both sides classifies as common; a conflict atom
            // the classifier cannot colour is refused: neither may happen
            // with a partition of literals.
            FAIL() << e.what() << " round " << round;
        }
        pr->decref();
        std::set<const Symbol *> si;
        symbols_of(mgr, I, si);
        for (const Symbol *s : si)
            ASSERT_TRUE(sa.count(s) && sb.count(s)) << "round " << round << ": " << s->name << " in " << I->to_str();
        z3.add_check(mgr, mgr.make_and(A, mgr.make_not(I)), "A and not I, round " + std::to_string(round));
        z3.add_check(mgr, mgr.make_and(I, B), "I and B, round " + std::to_string(round));
        texts.push_back("A: " + A->to_str() + "\nB: " + B->to_str() + "\nI: " + I->to_str());
        ++made;
    }
    std::vector<std::string> answers = z3.run_answers();
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], "unsat") << "query " << i << "\n" << texts[i / 2];
    EXPECT_GT(made, wanted * 3 / 5);
}

// x = z, z = y in B, x != y in A: the main path is all B and the
// interpolant says x != y.
TEST_F(ItpFixture, BPathWithADisequality)
{
    const Term_ *x = k("x"), *y = k("y"), *z = k("z");
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    euf::EqProof *pr = conflict_proof(cc, {{mgr.make_equal(x, z), true}, {mgr.make_equal(z, y), true},
                                           {mgr.make_equal(x, y), false}});
    ASSERT_NE(pr, nullptr);
    TheoryAtomClassifier tc(&ac);
    tc.add_B_atom(mgr.make_equal(x, z));
    tc.add_B_atom(mgr.make_equal(z, y));
    tc.add_A_atom(mgr.make_equal(x, y));
    euf::Interpolator itp(&mgr, &cc);
    const Term_ *I = itp.get_interpolant(&tc, pr);
    EXPECT_EQ(I, mgr.make_not(make_interface_equality(&mgr, x, y))) << I->to_str();
    pr->decref();
}

TEST_F(ItpFixture, APathWithBDisequalityGivesTheEquality)
{
    const Term_ *x = k("x"), *y = k("y"), *z = k("z");
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    euf::EqProof *pr = conflict_proof(cc, {{mgr.make_equal(x, z), true}, {mgr.make_equal(z, y), true},
                                           {mgr.make_equal(x, y), false}});
    TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(mgr.make_equal(x, z));
    tc.add_A_atom(mgr.make_equal(z, y));
    tc.add_B_atom(mgr.make_equal(x, y));
    euf::Interpolator itp(&mgr, &cc);
    EXPECT_EQ(itp.get_interpolant(&tc, pr), make_interface_equality(&mgr, x, y));
    // Everything in A: A alone is inconsistent, the interpolant is false.
    TheoryAtomClassifier all_a(&ac);
    for (const Term_ *t : {mgr.make_equal(x, z), mgr.make_equal(z, y), mgr.make_equal(x, y)})
        all_a.add_A_atom(t);
    EXPECT_EQ(itp.get_interpolant(&all_a, pr), mgr.false_term) << itp.get_interpolant(&all_a, pr)->to_str();
    pr->decref();
}

// f(a) = f(b) with a A-local, b B-local, the premise path a = c = b with c
// common: colouring splits the congruence through f(c). The graph's and the
// proof's debugging texts show it.
TEST_F(ItpFixture, MixedCongruenceIsSplitThroughACommonMiddleTerm)
{
    const Term_ *b = k("b"), *c = k("c"), *d = k("d");
    const Term_ *fb_d = mgr.make_equal(F(b), d);
    euf::Solver cc(mgr);
    TheoryAtomClassifier tc(&ac);
    euf::EqProof *pr = mixed_congruence(cc, tc);
    ASSERT_NE(pr, nullptr);
    euf::Interpolator itp(&mgr, &cc);
    itp.set_classifier(&tc);
    euf::EufItpGraph G, G2;
    itp.make_graph(fb_d, static_cast<euf::EqNeq *>(pr)->proof, G);
    // The debugging texts of the graph and of the proof: the congruence
    // edge's premises listed, every basic edge coloured.
    const std::string g = itp.graph_to_str(G);
    EXPECT_EQ(g.rfind("BEGIN GRAPH\n[ ", 0), 0u) << g;
    EXPECT_NE(g.find("]\nPARENTS\n"), std::string::npos) << g;
    EXPECT_NE(g.find(" := {\n    [ (a -- c) (c -- b) ]\n  }\nEDGE COLORS\n"), std::string::npos) << g;
    // A colour key and a hypothesis keep the orientation of the equality.
    auto either = [](const std::string &text, const std::string &one, const std::string &other) {
        return text.find(one) != std::string::npos || text.find(other) != std::string::npos;
    };
    EXPECT_TRUE(either(g, "(a -- c) A\n", "(c -- a) A\n")) << g;
    EXPECT_TRUE(either(g, "(c -- b) B\n", "(b -- c) B\n")) << g;
    EXPECT_EQ(g.substr(g.size() - 10), "END GRAPH\n") << g;
    EXPECT_EQ(itp.path_to_str(nullptr), "[ ]");
    EXPECT_EQ(itp.edge_to_str({b, d}), "(b -- d)");
    ::testing::internal::CaptureStdout();
    itp.dump_proof(pr);
    const std::string p = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.rfind("(EQNEQ: <", 0), 0u) << p;
    EXPECT_TRUE(either(p, "(EQHYP: (= a c))", "(EQHYP: (= c a))")) << p;
    EXPECT_NE(p.find("\n  (EQCONGR: <"), std::string::npos) << p;
    EXPECT_EQ(p.back(), '\n');
    itp.make_colored(G, G2);
    bool through_fc = false;
    for (const euf::EufItpEdge &e : *G2.path)
        through_fc = through_fc || e.first == F(c) || e.second == F(c);
    EXPECT_TRUE(through_fc);
    const Term_ *I = itp.get_interpolant(&tc, pr);
    EXPECT_EQ(I, make_interface_equality(&mgr, F(c), d)) << I->to_str();
    pr->decref();
}

TEST_F(ItpFixture, MixedEqualityIsSplitIntoTwoHalves)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c");
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    const Term_ *ab = mgr.make_equal(a, b);
    euf::EqProof *pr =
        conflict_proof(cc, {{mgr.make_equal(a, c), true}, {mgr.make_equal(c, b), true}, {ab, false}});
    TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(mgr.make_equal(a, c));
    tc.add_B_atom(mgr.make_equal(c, b));
    itp::EqItpMap map(&mgr);
    euf::Interpolator itp(&mgr, &cc);
    auto parts = itp.split_mixed_proof(&tc, pr, map);
    ASSERT_NE(parts.second, nullptr);
    const itp::EqItpInfo *info = map.lookup(ab);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->a_term, a);
    EXPECT_EQ(info->b_term, b);
    EXPECT_EQ(info->c_term, c);
    EXPECT_EQ(static_cast<euf::EqNeq *>(parts.first)->atom, make_interface_equality(&mgr, a, c));
    EXPECT_EQ(static_cast<euf::EqNeq *>(parts.second)->atom, make_interface_equality(&mgr, b, c));
    parts.first->decref();
    parts.second->decref();
    pr->decref();
    // A later conflict with the split equality as a hypothesis is rebuilt
    // on its halves: a = b, a = c, c != b proves c = b from b = c alone.
    euf::Solver cc3(mgr);
    cc3.proofs_enabled = true;
    const Term_ *cb = mgr.make_equal(c, b);
    euf::EqProof *pr3 = conflict_proof(cc3, {{ab, true}, {mgr.make_equal(a, c), true}, {cb, false}});
    ASSERT_NE(pr3, nullptr);
    auto rebuilt = itp.split_mixed_proof(&tc, pr3, map);
    ASSERT_NE(rebuilt.first, nullptr);
    EXPECT_EQ(rebuilt.second, nullptr);
    auto *neq = dynamic_cast<euf::EqNeq *>(rebuilt.first);
    ASSERT_NE(neq, nullptr);
    EXPECT_EQ(neq->atom, static_cast<euf::EqNeq *>(pr3)->atom);
    hsh::HashSet<const Term_ *> hyps;
    itp.extract_constraints(neq->proof, hyps);
    EXPECT_FALSE(hyps.count(ab));
    EXPECT_TRUE(hyps.count(make_interface_equality(&mgr, b, c)));
    rebuilt.first->decref();
    pr3->decref();
    // A proof without mixed atoms comes back unchanged (one more reference).
    const Term_ *e = k("e");
    euf::Solver cc2(mgr);
    cc2.proofs_enabled = true;
    euf::EqProof *pr2 = conflict_proof(
        cc2, {{mgr.make_equal(a, c), true}, {mgr.make_equal(c, e), true}, {mgr.make_equal(a, e), false}});
    TheoryAtomClassifier tc2(&ac);
    for (const Term_ *t : {mgr.make_equal(a, c), mgr.make_equal(c, e), mgr.make_equal(a, e)})
        tc2.add_A_atom(t);
    auto same = itp.split_mixed_proof(&tc2, pr2, map);
    EXPECT_EQ(same.first, pr2);
    EXPECT_EQ(same.second, nullptr);
    EXPECT_EQ(pr2->refcount(), 2u);
    same.first->decref();
    pr2->decref();
}

// a*k = b*k (a A-local, b B-local, k common) from a = c = b with c a
// common real: colouring builds the middle term c*k with the rational
// product, which the closure does not hold congruent to the ends (another
// symbol). The split goes through a shared term of the ends' class, so
// both halves are explained by the closure.
TEST_F(ItpFixture, MixedSplitMiddleTermOutsideTheEndsClass)
{
    const Term_ *a = k("a"), *b = k("b"), *kk = k("k");
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.real_type));
    const Term_ *ak = mgr.make_times(a, kk), *bk = mgr.make_times(b, kk);
    const Term_ *eac = make_interface_equality(&mgr, a, c), *cb = make_interface_equality(&mgr, c, b);
    const Term_ *x = mgr.make_equal(ak, bk);
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    euf::EqProof *pr = conflict_proof(cc, {{eac, true}, {cb, true}, {x, false}});
    ASSERT_NE(pr, nullptr);
    TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(eac);
    tc.add_A_atom(mgr.make_equal(ak, kk)); // k and the product common
    tc.add_B_atom(cb);
    tc.add_B_atom(mgr.make_equal(bk, kk));
    const Term_ *rat = mgr.make_equal(mgr.make_times(c, c), c); // the rational product common
    tc.add_A_atom(rat);
    tc.add_B_atom(rat);
    ASSERT_EQ(tc.classify(x, false), TheoryAtomClassifier::AB_MIXED);
    itp::EqItpMap map(&mgr);
    euf::Interpolator itp(&mgr, &cc);
    auto parts = itp.split_mixed_proof(&tc, pr, map);
    ASSERT_NE(parts.second, nullptr);
    const itp::EqItpInfo *info = map.lookup(x);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->c_term->symbol, mgr.times_rat_symbol) << info->c_term->to_str();
    parts.first->decref();
    parts.second->decref();
    pr->decref();
}

// f^n(a) = f^n(b) from a = b nests n congruences, far deeper than the
// stack allows a recursive walk: explaining it, interpolating its proof and
// freeing that proof work through explicit stacks. The proof is the chain
// of congruences down to the hypothesis, and the interpolant (a in A, the
// disequality in B) is a = b.
TEST_F(ItpFixture, DeepCongruenceChain)
{
    const int n = 200000;
    const Term_ *a = k("a"), *b = k("b"), *fa = a, *fb = b;
    for (int i = 0; i < n; ++i)
        fa = F(fa);
    for (int i = 0; i < n; ++i)
        fb = F(fb);
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    const Term_ *eab = mgr.make_equal(a, b), *deep = mgr.make_equal(fa, fb);
    euf::EqProof *pr = conflict_proof(cc, {{eab, true}, {deep, false}});
    ASSERT_NE(pr, nullptr);
    auto *neq = dynamic_cast<euf::EqNeq *>(pr);
    ASSERT_NE(neq, nullptr);
    int depth = 0;
    euf::EqProof *p = neq->proof;
    while (auto *c = dynamic_cast<euf::EqCongr *>(p)) {
        ASSERT_EQ(c->args.size(), 1u);
        p = c->args[0];
        ++depth;
    }
    EXPECT_EQ(depth, n);
    auto *hyp = dynamic_cast<euf::EqHyp *>(p);
    ASSERT_NE(hyp, nullptr);
    EXPECT_EQ(hyp->atom, eab);
    TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(eab);
    tc.add_B_atom(deep);
    euf::Interpolator itp(&mgr, &cc);
    EXPECT_EQ(itp.get_interpolant(&tc, pr), make_interface_equality(&mgr, a, b));
    pr->decref();
}

// Graph construction from hand-made proofs: a single hypothesis, a chain
// whose child runs backwards, a congruence with equal arguments, a step over
// a term no hypothesis speaks of (rebuilt from the hypotheses), and the
// refused inputs.
TEST_F(ItpFixture, InterpolatorGraphEdgesAndErrors)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c"), *d = k("d"), *e = k("e"), *z = k("z");
    auto G2 = [&](const Term_ *x, const Term_ *y) { return mgr.make_uninterpreted_function(g, {x, y}); };
    euf::Interpolator itp(&mgr, nullptr);
    TheoryAtomClassifier tc(&ac);
    itp.set_classifier(&tc);
    const Term_ *az = mgr.make_equal(a, z), *bz = mgr.make_equal(b, z), *ab = mgr.make_equal(a, b);
    tc.add_A_atom(az);
    tc.add_B_atom(bz);
    tc.add_A_atom(ab);
    tc.add_B_atom(ab); // on both sides: a B edge
    {
        auto *h = new euf::EqHyp(a, b, ab);
        euf::EufItpGraph G;
        itp.make_graph(nullptr, h, G);
        ASSERT_NE(G.path, nullptr);
        ASSERT_EQ(G.path->size(), 1u);
        EXPECT_TRUE(G.color((*G.path)[0]));
        h->decref();
    }
    {
        // a = z, then b = z stated from b: the second edge is turned round.
        auto *t = new euf::EqTrans(a, b);
        t->steps = {new euf::EqHyp(a, z, az), new euf::EqHyp(b, z, bz)};
        euf::EufItpGraph G;
        itp.make_graph(nullptr, t, G);
        ASSERT_EQ(G.path->size(), 2u);
        EXPECT_EQ((*G.path)[0].first, a);
        EXPECT_EQ((*G.path)[0].second, z);
        EXPECT_EQ((*G.path)[1].first, z);
        EXPECT_EQ((*G.path)[1].second, b);
        EXPECT_FALSE(G.color((*G.path)[0]));
        EXPECT_TRUE(G.color((*G.path)[1]));
        t->decref();
    }
    {
        // g(a, c) = g(b, c): the equal second arguments get an absent entry.
        const Term_ *ga = G2(a, c), *gb = G2(b, c);
        auto *cg = new euf::EqCongr(ga, gb);
        cg->args = {new euf::EqHyp(a, b, ab), nullptr};
        euf::EufItpGraph G;
        itp.make_graph(mgr.make_equal(ga, gb), cg, G);
        auto it = G.parents.find(euf::EufItpEdge{gb, ga});
        ASSERT_NE(it, G.parents.end());
        ASSERT_EQ(it->second.size(), 2u);
        EXPECT_NE(it->second[0], nullptr);
        EXPECT_EQ(it->second[1], nullptr);
        cg->decref();
    }
    {
        // c = f(a) ~ f(b) ~ f(e) = d with a = b, b = e: f(b) occurs in no
        // hypothesis, so the graph comes from the proof rebuilt over the
        // hypotheses alone, which goes from f(a) to f(e) directly.
        const Term_ *fa_c = mgr.make_equal(F(a), c), *be = mgr.make_equal(b, e), *fe_d = mgr.make_equal(F(e), d);
        for (const Term_ *t : {fa_c, be, fe_d})
            tc.add_A_atom(t);
        auto *t = new euf::EqTrans(c, d);
        auto *c1 = new euf::EqCongr(F(a), F(b)), *c2 = new euf::EqCongr(F(b), F(e));
        c1->args = {new euf::EqHyp(a, b, ab)};
        c2->args = {new euf::EqHyp(b, e, be)};
        t->steps = {new euf::EqHyp(F(a), c, fa_c), c1, c2, new euf::EqHyp(F(e), d, fe_d)};
        euf::EufItpGraph G;
        itp.make_graph(mgr.make_equal(c, d), t, G);
        ASSERT_NE(G.path, nullptr);
        EXPECT_EQ(G.path->front().first, c);
        EXPECT_EQ(G.path->back().second, d);
        const std::string text = itp.graph_to_str(G);
        EXPECT_EQ(text.find(mgr.to_shallow_str_literal(F(b))), std::string::npos) << text;
        t->decref();
    }
    auto refused = [&](const char *msg, auto &&call) {
        try {
            call();
            ADD_FAILURE() << msg;
        } catch (const euf::Interpolator::error &x) {
            EXPECT_STREQ(x.what(), msg);
        }
    };
    auto *unknown = new euf::EqHyp(a, c, mgr.make_equal(a, c));
    refused("AB-mixed or UNKNOWN basic edge", [&] {
        euf::EufItpGraph G;
        itp.make_graph(nullptr, unknown, G);
    });
    unknown->decref();
    refused("unexpected proof step in extract_constraints", [&] {
        hsh::HashSet<const Term_ *> out;
        itp.extract_constraints(nullptr, out);
    });
    EXPECT_EQ(itp.path_to_str(nullptr), "[ ]");
}

// Two congruence steps over the same pair of terms give one premise list,
// one entry per argument, the first step's. Two successive interpolation
// checks write the numbered pairs n and n + 1 of SMT-LIB 1 benchmarks.
TEST_F(ItpFixture, RepeatedCongruenceAndNumberedChecks)
{
    const Term_ *a = k("a"), *b = k("b"), *z = k("z");
    euf::Interpolator itp(&mgr, nullptr);
    TheoryAtomClassifier tc(&ac);
    itp.set_classifier(&tc);
    const Term_ *ab = mgr.make_equal(a, b), *az = mgr.make_equal(a, z), *bz = mgr.make_equal(b, z);
    for (const Term_ *t : {ab, az, bz})
        tc.add_A_atom(t);
    {
        // f(a) = f(b) twice: over a = b, then over a = z = b.
        auto *t = new euf::EqTrans(F(a), F(b));
        auto *c1 = new euf::EqCongr(F(a), F(b)), *c2 = new euf::EqCongr(F(a), F(b));
        auto *chain = new euf::EqTrans(a, b);
        chain->steps = {new euf::EqHyp(a, z, az), new euf::EqHyp(b, z, bz)};
        c1->args = {new euf::EqHyp(a, b, ab)};
        c2->args = {chain};
        t->steps = {c1, c2, c1};
        proof::share(c1);
        euf::EufItpGraph G;
        itp.make_graph(mgr.make_equal(F(a), F(b)), t, G);
        auto it = G.parents.find(euf::EufItpEdge{F(a), F(b)});
        ASSERT_NE(it, G.parents.end());
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_EQ(itp.path_to_str(it->second[0]), "[ (a -- b) ]");
        t->decref();
    }
    char dir[] = "/tmp/eufitpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char *here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    auto *neq = new euf::EqNeq(ab, new euf::EqHyp(a, b, ab), nullptr);
    itp.debug_dump_interpolation_check(neq, mgr.false_term);
    itp.debug_dump_interpolation_check(neq, mgr.false_term);
    neq->decref();
    std::vector<std::string> names;
    for (int n = 0; n < 1000 && names.size() < 4; ++n)
        for (const char *f : {"euf_a_imp_itp.%03d.smt", "euf_b_and_itp.%03d.smt"}) {
            char name[64];
            std::snprintf(name, sizeof name, f, n);
            if (access(name, R_OK) == 0)
                names.push_back(name);
        }
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].substr(13), names[1].substr(13));
    EXPECT_EQ(std::stoi(names[2].substr(14, 3)), std::stoi(names[0].substr(14, 3)) + 1);
    std::ifstream in(names[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("QF_UF"), std::string::npos) << text;
    for (const std::string &n : names)
        std::remove(n.c_str());
    EXPECT_EQ(chdir(here), 0);
    free(here);
    rmdir(dir);
}

// Colouring hand-made graphs over a, c in A and c, b in B (f, c, d
// common): a congruence between a common and an A-local term stays one A
// edge; f(a) = f(b) over a premise path that runs from b to a is split at
// c, the A edge getting the half at a's end.
TEST_F(ItpFixture, ColouringKeepsCompatibleStepsAndSplitsMixedOnes)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c");
    euf::Solver cc(mgr);
    TheoryAtomClassifier tc(&ac);
    proof::release(mixed_congruence(cc, tc));
    euf::Interpolator itp(&mgr, &cc);
    itp.set_classifier(&tc);
    auto path = [](std::initializer_list<euf::EufItpEdge> es) { return new euf::EufItpPath(es); };
    {
        // f(c) = f(a) over c = a: compatible, coloured A, premises copied.
        euf::EufItpGraph G, G2;
        euf::EufItpEdge e{F(c), F(a)};
        G.path = path({e});
        G.parents[e] = {path({{c, a}})};
        G.edge_colors[{c, a}] = false;
        EXPECT_TRUE(itp.make_colored(G, G2));
        ASSERT_EQ(G2.path->size(), 1u);
        EXPECT_FALSE(G2.color(e));
        ASSERT_EQ(G2.parents[e].size(), 1u);
        EXPECT_EQ(itp.path_to_str(G2.parents[e][0]), itp.path_to_str(G.parents[e][0]));
        EXPECT_NE(G2.parents[e][0], G.parents[e][0]);
    }
    {
        euf::EufItpGraph G, G2;
        euf::EufItpEdge e{F(a), F(b)};
        G.path = path({e});
        G.parents[e] = {path({{b, c}, {c, a}})};
        G.edge_colors[{b, c}] = true;
        G.edge_colors[{c, a}] = false;
        itp.make_colored(G, G2);
        ASSERT_EQ(G2.path->size(), 2u);
        euf::EufItpEdge e1 = (*G2.path)[0], e2 = (*G2.path)[1];
        EXPECT_EQ(e1.first, F(a));
        EXPECT_EQ(e1.second, F(c));
        EXPECT_EQ(e2.second, F(b));
        EXPECT_FALSE(G2.color(e1));
        EXPECT_TRUE(G2.color(e2));
        ASSERT_EQ(G2.parents[e1].size(), 1u);
        ASSERT_EQ(G2.parents[e2].size(), 1u);
        EXPECT_EQ(itp.path_to_str(G2.parents[e1][0]), "[ (c -- a) ]");
        EXPECT_EQ(itp.path_to_str(G2.parents[e2][0]), "[ (b -- c) ]");
    }
}

// g(c, a) = g(b, c) with g and c common, a A-local and b B-local: the
// path c = b starts at a common term (middle c, no premise for the A half,
// the whole path for the B half), the path a = c has no common first term
// (middle its far end c, the whole path for the A half, none for the B half).
TEST_F(ItpFixture, ColouringSplitsAtCommonEndsOfThePremisePaths)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c"), *d = k("d");
    auto G2f = [&](const Term_ *x, const Term_ *y) { return mgr.make_uninterpreted_function(g, {x, y}); };
    euf::Solver cc(mgr);
    TheoryAtomClassifier tc(&ac);
    proof::release(mixed_congruence(cc, tc));
    tc.add_A_atom(mgr.make_equal(G2f(c, a), d));
    tc.add_B_atom(mgr.make_equal(G2f(b, c), d));
    euf::Interpolator itp(&mgr, &cc);
    itp.set_classifier(&tc);
    euf::EufItpGraph G, G2;
    euf::EufItpEdge e{G2f(c, a), G2f(b, c)};
    G.path = new euf::EufItpPath({e});
    G.parents[e] = {new euf::EufItpPath({{c, b}}), new euf::EufItpPath({{a, c}})};
    G.edge_colors[{c, b}] = true;
    G.edge_colors[{a, c}] = false;
    EXPECT_TRUE(itp.make_colored(G, G2));
    ASSERT_EQ(G2.path->size(), 2u);
    euf::EufItpEdge e1 = (*G2.path)[0], e2 = (*G2.path)[1];
    EXPECT_EQ(e1.second, G2f(c, c));
    EXPECT_EQ(e2.first, G2f(c, c));
    EXPECT_FALSE(G2.color(e1));
    EXPECT_TRUE(G2.color(e2));
    ASSERT_EQ(G2.parents[e1].size(), 2u);
    ASSERT_EQ(G2.parents[e2].size(), 2u);
    EXPECT_EQ(G2.parents[e1][0], nullptr);
    EXPECT_EQ(itp.path_to_str(G2.parents[e1][1]), "[ (a -- c) ]");
    EXPECT_EQ(itp.path_to_str(G2.parents[e2][0]), "[ (c -- b) ]");
    EXPECT_EQ(G2.parents[e2][1], nullptr);
}

// x = 1 and x = 2 clash as two numbers in one class. The side of the
// clash is B only when both numbers are B-colourable: then the
// B-interpolant of the main path 1 - x - 2 is read, otherwise the
// A-interpolant. All in B gives true, all in A false; x = 1 in A and
// x = 2 in B gives not (x = 2) while 1 is A's only, and x = 1 once B
// also speaks of 1.
TEST_F(ItpFixture, NumberClashSideFollowsTheColoursOfTheNumbers)
{
    const Term_ *x = k("x"), *y = k("y"), *one = mgr.make_number(1), *two = mgr.make_number(2);
    const Term_ *x1 = mgr.make_equal(x, one), *x2 = mgr.make_equal(x, two);
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    euf::EqProof *pr = conflict_proof(cc, {{x1, true}, {x2, true}});
    ASSERT_NE(pr, nullptr);
    ASSERT_NE(dynamic_cast<euf::EqNumericNeq *>(pr), nullptr);
    euf::Interpolator itp(&mgr, &cc);
    TheoryAtomClassifier all_b(&ac), all_a(&ac), split(&ac), split_b(&ac);
    all_b.add_B_atom(x1);
    all_b.add_B_atom(x2);
    all_a.add_A_atom(x1);
    all_a.add_A_atom(x2);
    for (TheoryAtomClassifier *tc : {&split, &split_b}) {
        tc->add_A_atom(x1);
        tc->add_B_atom(x2);
    }
    split_b.add_B_atom(mgr.make_equal(y, one));
    EXPECT_EQ(itp.get_interpolant(&all_b, pr), mgr.true_term);
    EXPECT_EQ(itp.get_interpolant(&all_a, pr), mgr.false_term);
    auto is_eq = [&](const Term_ *t, const Term_ *a, const Term_ *b) {
        return t == make_interface_equality(&mgr, a, b) || t == make_interface_equality(&mgr, b, a);
    };
    const Term_ *I = itp.get_interpolant(&split, pr);
    EXPECT_TRUE(I->symbol == mgr.not_symbol && is_eq(I->children[0], x, two)) << I->to_str();
    I = itp.get_interpolant(&split_b, pr);
    EXPECT_TRUE(is_eq(I, x, one)) << I->to_str();
    pr->decref();
}

TEST_F(ItpFixture, RefusedProofs)
{
    euf::Interpolator itp(&mgr, nullptr);
    TheoryAtomClassifier tc(&ac);
    auto *rel = new euf::EqNumericRel(mgr.make_number(1), mgr.make_number(2), mgr.true_term, nullptr, nullptr);
    try {
        itp.get_interpolant(&tc, rel);
        FAIL();
    } catch (const euf::Interpolator::error &e) {
        EXPECT_STREQ(e.what(), "EqNumericRel unsupported");
    }
    rel->decref();
    try {
        itp.get_interpolant(&tc, nullptr);
        FAIL();
    } catch (const euf::Interpolator::error &e) {
        EXPECT_STREQ(e.what(), "unrecognized proof");
    }
}

} // namespace
} // namespace trux
