// Splitting an integer disequality conflict a != b whose common term is a
// fraction: A says 2a = s, B says 2b = s, so c = s/2. The split rounds c
// to floor(s/2) (or its ceiling) on A's side; the two halves' proofs must
// interpolate, and z3 checks both partial interpolants against their
// lemmas' A and B parts.
#include "smt/api/lemmaoracle.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/tclassifier.h"
#include "smt/la/laitpmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/lainterpolator_internal.h"
#include "smt/la/laproof.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"
#include "tests/smt/la/laitpcontext.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

namespace trux {
namespace la {
namespace {

// The splitter asks the lemma oracle, whose solvers the environment gives;
// these tests drive the splitter without one.
const bool oracle_ready = (install_lemma_oracle_solver(), true);

TEST(LaSplitMixed, FractionalCommonTermOfAnIntegerDisequality)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    // Both orders of the two sides' constants, so that A's side of c is
    // below and above in turn (floor and ceiling).
    for (int flip = 0; flip < 2; ++flip) {
        testing::Z3Batch z3;
        TermManager mgr;
        Configuration cfg;
        DpllSolver dpll{&cfg.dpll, &mgr};
        itp::AtomClassifier ac;
        ac.solver = &dpll;
        LinearTermMapper lm{&mgr};
        hsh::HashMap<int, TheoryEq *> teqs;
        LaItpMapper im{&mgr, &lm, teqs};
        Interpolator itp{&mgr, &im};
        auto k = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.int_type)); };
        const Term_ *s = k("s"), *a = k("a"), *b = k("b");
        const Term_ *two = mgr.make_number(2);
        const Term_ *ga = mgr.make_equal(mgr.make_times(two, a), s), *gb = mgr.make_equal(mgr.make_times(two, b), s);
        const Term_ *e = flip ? mgr.make_equal(b, a) : mgr.make_equal(a, b);
        int ca = lm.map_term(ga, false, nullptr, true), cb = lm.map_term(gb, false, nullptr, true);
        int ce = lm.map_term(e, true, nullptr, true);
        itp::TheoryAtomClassifier tc(&ac);
        tc.add_A_atom(ga);
        tc.add_B_atom(gb);
        // Each branch of the disequality with the halves of the two
        // equalities that refute it (found by trying the sides).
        auto branch = [&](int side) -> proof::Proof * {
            for (int sa : {-1, 1})
                for (int sb : {-1, 1}) {
                    Sum t = summand(lm.linear_term(ce), side);
                    t.add(summand(lm.linear_term(ca), sa), QNumber(1L, 2));
                    t.add(summand(lm.linear_term(cb), sb), QNumber(1L, 2));
                    if (!t.contradiction()) continue;
                    return new LaComb(nullptr, new LaHyp(ce, static_cast<signed char>(side)), nullptr,
                                      new LaComb(new QNumber(1L, 2), new LaHyp(ca, static_cast<signed char>(sa)),
                                                 new QNumber(1L, 2), new LaHyp(cb, static_cast<signed char>(sb)), 0,
                                                 0, 0),
                                      0, 0, 0);
                }
            return nullptr;
        };
        proof::Proof *below = branch(-1), *above = branch(1);
        ASSERT_TRUE(below && above);
        proof::Proof *neq = new LaNeq(ce, below, above);
        itp::EqItpMap map(&mgr);
        auto sp = itp.split_mixed_proof(&tc, neq, map);
        ASSERT_NE(sp.second, nullptr);
        const itp::EqItpInfo *info = map.lookup(e);
        ASSERT_NE(info, nullptr);
        const Term_ *c = info->c_term;
        EXPECT_EQ(c->symbol->get_output_type(), mgr.int_type);
        const Term_ *I1 = itp.get_interpolant(&tc, sp.first);
        const Term_ *I2 = itp.get_interpolant(&tc, sp.second);
        // The a = c lemma: A part 2a = s and a != c, B part 2b = s; the
        // b = c lemma: A part 2a = s, B part 2b = s and b != c.
        std::string what = flip ? "ceiling side" : "floor side";
        const Term_ *ne_a = mgr.make_not(make_interface_equality(&mgr, info->a_term, c));
        const Term_ *ne_b = mgr.make_not(make_interface_equality(&mgr, info->b_term, c));
        z3.add_check(mgr, mgr.make_and(mgr.make_and(ga, ne_a), mgr.make_not(I1)), what + ": A1 and not I1");
        z3.add_check(mgr, mgr.make_and(I1, gb), what + ": I1 and B1");
        z3.add_check(mgr, mgr.make_and(ga, mgr.make_not(I2)), what + ": A2 and not I2");
        z3.add_check(mgr, mgr.make_and(mgr.make_and(I2, gb), ne_b), what + ": I2 and B2");
        proof::release(sp.first);
        proof::release(sp.second);
        proof::release(neq);
        EXPECT_TRUE(z3.run().empty()) << what;
    }
}

// A real disequality conflict over a = b, with A bounding a by u and v and
// B bounding b by v and u. With u and v one term (A fixes a = u) the
// conflict is split node by node: the proof of a = c uses A's hypotheses
// only, that of b = c B's only. With two terms A fixes no common c at all
// (u <= a <= v), the node-by-node parts are no refutation, and the split
// is made from the whole Farkas sums instead. z3 checks both partial
// interpolants against their lemmas' parts.
TEST(LaSplitMixed, DisequalityOverAMixedEqualityIsSplitIntoAValidPair)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    for (bool one_term : {true, false}) {
        testing::Z3Batch z3;
        LaItpContext cx;
        TermManager &mgr = cx.mgr;
        LinearTermMapper &lm = cx.lm;
        Interpolator &itp = cx.itp;
        auto k = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.real_type)); };
        const Term_ *u = k("u"), *v = one_term ? u : k("v"), *a = k("a"), *b = k("b");
        // A: u <= a, a <= v; B: v <= b, b <= u.
        const Term_ *a1 = mgr.make_leq(u, a), *a2 = mgr.make_leq(a, v);
        const Term_ *b1 = mgr.make_leq(v, b), *b2 = mgr.make_leq(b, u);
        const Term_ *e = mgr.make_equal(a, b);
        int ca1 = lm.map_term(a1, false, nullptr, true), ca2 = lm.map_term(a2, false, nullptr, true);
        int cb1 = lm.map_term(b1, false, nullptr, true), cb2 = lm.map_term(b2, false, nullptr, true);
        int ce = lm.map_term(e, true, nullptr, true);
        itp::TheoryAtomClassifier tc(&cx.ac);
        tc.add_A_atom(a1);
        tc.add_A_atom(a2);
        tc.add_B_atom(b1);
        tc.add_B_atom(b2);
        // a < b with u <= a and b <= u; a > b with a <= v and v <= b.
        auto branch = [&](int side, int c1, int c2) -> proof::Proof * {
            return new LaComb(nullptr, new LaHyp(ce, static_cast<signed char>(side)), nullptr,
                              new LaComb(nullptr, new LaHyp(c1, 0), nullptr, new LaHyp(c2, 0), 0, 0, 0), 0, 0, 0);
        };
        proof::Proof *below = branch(-1, ca1, cb2), *above = branch(1, ca2, cb1);
        proof::Proof *neq = new LaNeq(ce, below, above);
        itp::EqItpMap map(&mgr);
        auto sp = itp.split_mixed_proof(&tc, neq, map);
        ASSERT_NE(sp.second, nullptr);
        const itp::EqItpInfo *info = map.lookup(e);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->a_term, a);
        EXPECT_EQ(info->b_term, b);
        const Term_ *c = info->c_term;
        const Term_ *eq_a = make_interface_equality(&mgr, a, c), *eq_b = make_interface_equality(&mgr, b, c);
        EXPECT_EQ(tc.classify_atom(eq_a), itp::TheoryAtomClassifier::A_LOCAL);
        EXPECT_EQ(tc.classify_atom(eq_b), itp::TheoryAtomClassifier::B_LOCAL);
        // Which hypotheses each proof rests on.
        auto constraints = [](proof::Proof *root) {
            std::set<int> out;
            std::vector<proof::Proof *> st{root};
            while (!st.empty()) {
                proof::Proof *q = st.back();
                st.pop_back();
                if (auto *h = dynamic_cast<LaHyp *>(q)) out.insert(h->constraint);
                if (auto *cb = dynamic_cast<LaComb *>(q)) st.insert(st.end(), {cb->proof1, cb->proof2});
                if (auto *n = dynamic_cast<LaNeq *>(q)) st.insert(st.end(), {n->proof1, n->proof2});
            }
            out.erase(-1);
            return out;
        };
        if (one_term) {
            EXPECT_EQ(constraints(sp.first), (std::set<int>{ca1, ca2}));
            EXPECT_EQ(constraints(sp.second), (std::set<int>{cb1, cb2}));
        }
        const Term_ *I1 = itp.get_interpolant(&tc, sp.first);
        const Term_ *I2 = itp.get_interpolant(&tc, sp.second);
        const Term_ *A = mgr.make_and(a1, a2), *B = mgr.make_and(b1, b2);
        std::string what = one_term ? "one term" : "two terms";
        z3.add_check(mgr, mgr.make_and(mgr.make_and(A, mgr.make_not(eq_a)), mgr.make_not(I1)), what + ": A1 and not I1");
        z3.add_check(mgr, mgr.make_and(I1, B), what + ": I1 and B1");
        z3.add_check(mgr, mgr.make_and(A, mgr.make_not(I2)), what + ": A2 and not I2");
        z3.add_check(mgr, mgr.make_and(mgr.make_and(I2, B), mgr.make_not(eq_b)), what + ": I2 and B2");
        proof::release(sp.first);
        proof::release(sp.second);
        proof::release(neq);
        EXPECT_TRUE(z3.run().empty()) << what;
    }
}

// Proofs that need no split: with an empty map a proof is passed on as it
// stands (the same node, one more reference); a hypothesis on an equality
// split before becomes the sum of its two fake halves, whose summands add
// up to the hypothesis' own; a disequality root over an atom the
// classifier has not seen gets the atom's colour recorded.
TEST(LaSplitMixed, ProofsWithoutASplitArePassedOnOrRewritten)
{
    LaItpContext cx;
    TermManager &mgr = cx.mgr;
    LinearTermMapper &lm = cx.lm;
    LaItpMapper &im = cx.im;
    Interpolator &itp = cx.itp;
    auto k = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.real_type)); };
    const Term_ *u = k("u"), *a = k("a"), *b = k("b");
    const Term_ *a1 = mgr.make_leq(a, u), *e = mgr.make_equal(a, b);
    const Term_ *b1 = mgr.make_leq(mgr.make_plus(u, mgr.make_number(1)), b);
    int ca = lm.map_term(a1, false, nullptr, true), cb = lm.map_term(b1, false, nullptr, true);
    int ce = lm.map_term(e, false, nullptr, true);
    itp::TheoryAtomClassifier tc(&cx.ac);
    tc.add_A_atom(a1);
    tc.add_B_atom(b1);
    // a <= u, u + 1 <= b and a = b (its half b <= a).
    int side = -1;
    for (int sd : {-1, 1}) {
        Sum t = summand(lm.linear_term(ca), 0);
        t.add(summand(lm.linear_term(cb), 0), QNumber(1L));
        t.add(summand(lm.linear_term(ce), sd), QNumber(1L));
        if (t.contradiction()) side = sd;
    }
    proof::Proof *p = new LaComb(nullptr, new LaHyp(ca, 0), nullptr,
                                 new LaComb(nullptr, new LaHyp(cb, 0), nullptr,
                                            new LaHyp(ce, static_cast<signed char>(side)), 0, 0, 0),
                                 0, 0, 0);
    {
        itp::EqItpMap map(&mgr);
        auto sp = itp.split_mixed_proof(&tc, new LaComb(nullptr, proof::share(p), nullptr, new LaHyp(-1, 0), 0, 0, 0),
                                        map);
        // The root made here is released by its one holder.
        EXPECT_EQ(sp.first->refcount(), 2u);
        EXPECT_EQ(sp.second, nullptr);
        proof::release(sp.first);
        proof::release(sp.first);
    }
    {
        itp::EqItpMap map(&mgr);
        map.insert(e, itp::EqItpInfo{a, b, u});
        auto sp = itp.split_mixed_proof(&tc, p, map);
        ASSERT_NE(sp.first, nullptr);
        EXPECT_EQ(sp.second, nullptr);
        auto *top = dynamic_cast<LaComb *>(sp.first);
        ASSERT_NE(top, nullptr);
        auto *inner = dynamic_cast<LaComb *>(top->proof2);
        ASSERT_NE(inner, nullptr);
        auto *halves = dynamic_cast<LaComb *>(inner->proof2);
        ASSERT_NE(halves, nullptr);
        auto *fa = dynamic_cast<LaFakeHyp *>(halves->proof1), *fb = dynamic_cast<LaFakeHyp *>(halves->proof2);
        ASSERT_TRUE(fa && fb);
        EXPECT_EQ(im.to_lit(fa->constraint).atom(), make_interface_equality(&mgr, a, u));
        EXPECT_EQ(im.to_lit(fb->constraint).atom(), make_interface_equality(&mgr, b, u));
        Sum total = sum_of_equation(*fa->rhs), hyp = summand(lm.linear_term(ce), side);
        total.add(sum_of_equation(*fb->rhs), QNumber(1L));
        EXPECT_TRUE(total.coeffs == hyp.coeffs && total.k.equals(hyp.k) && total.eps.equals(hyp.eps));
        // The rewritten proof interpolates over the halves, u being all
        // that A and B share.
        const Term_ *ha = make_interface_equality(&mgr, a, u), *hb = make_interface_equality(&mgr, b, u);
        tc.add_A_atom(ha);
        tc.add_B_atom(hb);
        const Term_ *I = itp.get_interpolant(&tc, sp.first);
        if (testing::Z3Batch::available()) {
            testing::Z3Batch z3;
            z3.add_check(mgr, mgr.make_and(mgr.make_and(a1, ha), mgr.make_not(I)), "A and not I");
            z3.add_check(mgr, mgr.make_and(mgr.make_and(b1, hb), I), "I and B");
            EXPECT_TRUE(z3.run().empty());
        }
        proof::release(sp.first);
    }
    {
        const Term_ *ne = mgr.make_equal(u, mgr.make_number(3));
        int cn = lm.map_term(ne, true, nullptr, true);
        proof::Proof *neq = new LaNeq(cn, proof::share(p), proof::share(p));
        itp::EqItpMap map(&mgr);
        EXPECT_EQ(tc.classify_atom(ne), itp::TheoryAtomClassifier::UNKNOWN);
        auto sp = itp.split_mixed_proof(&tc, neq, map);
        EXPECT_EQ(tc.classify_atom(ne), itp::TheoryAtomClassifier::B_LOCAL);
        proof::release(sp.first);
        proof::release(neq);
    }
    proof::release(p);
}

// Once the map holds a split equality, every lemma is rebuilt node by node:
// a node the walk has no rule for (a lemma node, a missing child) and a
// hypothesis over a mixed atom that no split recorded are refused, with
// the walk's own texts; a step implying such an atom is refused by the
// interpolation of the rebuilt proof.
TEST(LaSplitMixed, RewritingRefusesUnknownNodesAndUnrecordedMixedHypotheses)
{
    LaItpContext cx;
    TermManager &mgr = cx.mgr;
    LinearTermMapper &lm = cx.lm;
    Interpolator &itp = cx.itp;
    auto k = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.real_type)); };
    const Term_ *u = k("u"), *a = k("a"), *b = k("b");
    const Term_ *a1 = mgr.make_leq(a, u), *b1 = mgr.make_leq(u, b), *e = mgr.make_equal(a, b);
    const Term_ *mixed = mgr.make_leq(b, a);
    int ca = lm.map_term(a1, false, nullptr, true), cm = lm.map_term(mixed, false, nullptr, true);
    int cb = lm.map_term(b1, false, nullptr, true);
    itp::TheoryAtomClassifier tc(&cx.ac);
    tc.add_A_atom(a1);
    tc.add_B_atom(b1);
    const std::string unexpected = std::string("Unexpected proof rule to split: ") + typeid(proof::Proof *).name();
    struct Case {
        const char *what;
        proof::Proof *second;
        std::string text;
    } cases[] = {
        {"a lemma node", new LaUnitLemma(TheoryLit(a1, false)), unexpected},
        {"a missing child", nullptr, unexpected},
        {"a mixed hypothesis", new LaHyp(cm, 0), "AB-mixed term not found in eq_itp map"},
    };
    for (const Case &c : cases) {
        itp::EqItpMap map(&mgr);
        map.insert(e, itp::EqItpInfo{a, b, u});
        proof::Proof *p = new LaComb(nullptr, new LaHyp(ca, 0), nullptr, c.second, 0, 0, 0);
        try {
            auto sp = itp.split_mixed_proof(&tc, p, map);
            ADD_FAILURE() << c.what << ": not refused";
            proof::release(sp.first);
        } catch (const Interpolator::error &err) {
            EXPECT_EQ(err.what(), c.text) << c.what;
        }
        proof::release(p);
    }
    // A step that implies a mixed atom passes the walk (only a recorded
    // equality may not be implied): the rebuilt proof comes back, and its
    // interpolation refuses the step.
    itp::EqItpMap map(&mgr);
    map.insert(e, itp::EqItpInfo{a, b, u});
    proof::Proof *p = new LaCombImp(cm, 0, new LaComb(nullptr, new LaHyp(ca, 0), nullptr, new LaHyp(cb, 0), 0, 0, 0));
    auto sp = itp.split_mixed_proof(&tc, p, map);
    ASSERT_NE(sp.first, nullptr);
    EXPECT_EQ(sp.second, nullptr);
    EXPECT_NE(dynamic_cast<LaCombImp *>(sp.first), nullptr);
    try {
        itp.get_interpolant(&tc, sp.first);
        ADD_FAILURE() << "an implied mixed atom: interpolated";
    } catch (const Interpolator::error &err) {
        EXPECT_STREQ(err.what(), "AB-mixed term in LaCombImp");
    }
    proof::release(sp.first);
    proof::release(p);
}

// The split point search: the extreme offset of a monotone condition,
// found by doubling and halving, also far from 0 and across it.
TEST(LaSplitMixed, ExtremeOffsetOfMonotoneConditions)
{
    struct Case {
        long limit;
        bool below; // holds for j <= limit (else for j >= limit)
    };
    const Case cases[] = {{0, true}, {1, true}, {-1, true}, {37, true}, {-1000, true}, {5000000, true},
                          {0, false}, {1, false}, {-1, false}, {64, false}, {-65, false}, {-3000000, false}};
    for (const Case &c : cases) {
        int calls = 0;
        long out = 0;
        auto holds = [&](long j) {
            ++calls;
            return c.below ? j <= c.limit : j >= c.limit;
        };
        ASSERT_TRUE(Interpolator::extreme_offset(holds, c.below, out)) << c.limit;
        EXPECT_EQ(out, c.limit) << (c.below ? "below " : "above ") << c.limit;
        EXPECT_LT(calls, 100) << c.limit;
    }
    long out = 0;
    // Nowhere within the bound: no offset. Everywhere: the bound itself.
    EXPECT_FALSE(Interpolator::extreme_offset([](long) { return false; }, true, out));
    EXPECT_FALSE(Interpolator::extreme_offset([](long) { return false; }, false, out));
    ASSERT_TRUE(Interpolator::extreme_offset([](long) { return true; }, true, out));
    EXPECT_EQ(out, 1L << 24);
    ASSERT_TRUE(Interpolator::extreme_offset([](long) { return true; }, false, out));
    EXPECT_EQ(out, -(1L << 24));
}

// A conflict over the negations of mixed inequalities (a_i <= b_i, pairs
// tied on both sides or not, with or without bounds of the sides) has no
// mixed disequality to split and, with no equality split before, nothing
// to rewrite: it goes on as it stands, and its interpolation refuses the
// mixed hypotheses. Once an equality is split, the same conflict is
// rebuilt node by node and refused there.
TEST(LaSplitMixed, ConflictsOverSeveralMixedInequalitiesAreRefused)
{
    struct Case {
        bool integers;
        int n; // pairs; 0 and -1: the two pairs tied on both sides, -2: tied with no bounds
    };
    const Case cases[] = {{false, 2}, {false, 5}, {true, 2},   {true, 5},  {false, 0},
                          {true, 0},  {false, -1}, {true, -1}, {false, -2}, {true, -2}};
    for (const Case &cs : cases) {
        TermManager mgr;
        Configuration cfg;
        DpllSolver dpll{&cfg.dpll, &mgr};
        itp::AtomClassifier ac;
        ac.solver = &dpll;
        LinearTermMapper lm{&mgr};
        hsh::HashMap<int, TheoryEq *> teqs;
        LaItpMapper im{&mgr, &lm, teqs};
        Interpolator itp{&mgr, &im};
        mgr.simplification_enabled = true;
        const Type *ty = cs.integers ? mgr.int_type : mgr.real_type;
        auto k = [&](const std::string &n) { return mgr.make_constant(mgr.make_symbol(n, ty)); };
        auto num = [&](int v) { return mgr.make_number(v); };
        auto minus = [&](const Term_ *x, const Term_ *y) { return mgr.make_plus(x, mgr.make_times(num(-1), y)); };
        std::vector<const Term_ *> s, a, b;
        for (int j = 0; j < 7; ++j) s.push_back(k("s" + std::to_string(j)));
        for (int j = 0; j < 5; ++j) a.push_back(k("a" + std::to_string(j))), b.push_back(k("b" + std::to_string(j)));
        const Term_ *x = k("x"), *T = s[6];
        const int n = cs.n > 0 ? cs.n : 2;
        std::vector<const Term_ *> A, B, mixed;
        if (cs.n > 0) {
            const Term_ *c[5] = {minus(s[0], s[1]), mgr.make_times(num(2), s[2]), mgr.make_plus(s[3], num(1)), s[4],
                                 mgr.make_plus(s[0], s[5])};
            const Term_ *bsum = nullptr, *csum = nullptr;
            for (int j = 0; j < n; ++j) {
                if (j == 0) {
                    A.push_back(mgr.make_leq(mgr.make_plus(a[0], x), s[0]));
                    A.push_back(mgr.make_leq(s[1], x));
                } else {
                    A.push_back(j == 3 ? mgr.make_leq(c[3], a[3]) : mgr.make_leq(a[j], c[j]));
                }
                bsum = !bsum ? b[j] : j == 3 ? minus(bsum, b[j]) : mgr.make_plus(bsum, b[j]);
                csum = !csum ? c[j] : j == 3 ? minus(csum, c[j]) : mgr.make_plus(csum, c[j]);
                mixed.push_back(j == 3 ? mgr.make_leq(b[j], a[j]) : mgr.make_leq(a[j], b[j]));
            }
            B = {mgr.make_leq(T, bsum), mgr.make_leq(csum, T)};
        } else {
            const Term_ *S = cs.n == -1 ? mgr.make_plus(s[0], s[2]) : s[0];
            A = {mgr.make_leq(mgr.make_plus(a[0], a[1]), S)};
            B = {mgr.make_leq(S, mgr.make_plus(b[0], b[1]))};
            mixed = {mgr.make_leq(a[0], b[0]), mgr.make_leq(a[1], b[1])};
            if (cs.n != -2) {
                ac.context_A = {mgr.make_leq(mgr.make_plus(s[1], num(cs.n == -1 ? 1 : 0)), a[1])};
                ac.context_B = {mgr.make_leq(b[1], mgr.make_plus(s[1], num(cs.n == -1 ? 1 : 0)))};
            }
        }
        itp::TheoryAtomClassifier tc(&ac);
        for (const Term_ *t : A) tc.add_A_atom(t);
        for (const Term_ *t : B) tc.add_B_atom(t);
        // The Farkas sum: every hypothesis with multiplier 1.
        proof::Proof *conflict = nullptr;
        Sum total;
        auto hyp = [&](const Term_ *atom, bool negated) {
            int kc = lm.map_term(atom, negated, nullptr, true);
            total.add(summand(lm.linear_term(kc), 0), QNumber(1L));
            proof::Proof *h = new LaHyp(kc, 0);
            conflict = conflict ? new LaComb(nullptr, h, nullptr, conflict, 0, 0, 0) : h;
        };
        for (const Term_ *t : A) hyp(t, false);
        for (const Term_ *t : B) hyp(t, false);
        for (const Term_ *t : mixed) hyp(t, true);
        std::string what = std::string(cs.integers ? "integers" : "reals") + ", n " + std::to_string(cs.n);
        ASSERT_TRUE(total.contradiction()) << what;
        {
            itp::EqItpMap map(&mgr);
            auto sp = itp.split_mixed_proof(&tc, conflict, map);
            EXPECT_EQ(sp.first, conflict) << what;
            EXPECT_EQ(sp.second, nullptr) << what;
            EXPECT_EQ(conflict->refcount(), 2u) << what;
            EXPECT_TRUE(map.entries.empty()) << what;
            for (const Term_ *t : mixed)
                EXPECT_EQ(tc.classify_atom(t), itp::TheoryAtomClassifier::UNKNOWN) << what;
            try {
                itp.get_interpolant(&tc, sp.first);
                ADD_FAILURE() << what << ": interpolated";
            } catch (const Interpolator::error &err) {
                EXPECT_STREQ(err.what(), "AB-mixed term in LaHyp") << what;
            }
            proof::release(sp.first);
        }
        {
            itp::EqItpMap map(&mgr);
            map.insert(mgr.make_equal(a[4], b[4]), itp::EqItpInfo{a[4], b[4], s[4]});
            try {
                auto sp = itp.split_mixed_proof(&tc, conflict, map);
                ADD_FAILURE() << what << ": rewritten";
                proof::release(sp.first);
            } catch (const Interpolator::error &err) {
                EXPECT_STREQ(err.what(), "AB-mixed term not found in eq_itp map") << what;
            }
        }
        EXPECT_EQ(conflict->refcount(), 1u) << what;
        proof::release(conflict);
    }
}

} // namespace
} // namespace la
} // namespace trux
