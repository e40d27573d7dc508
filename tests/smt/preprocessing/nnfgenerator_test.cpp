// Negation normal form: documented shapes, the partial conversion's kept
// equivalences, deep formulas, and equivalence with the input checked by z3.
#include "smt/preprocessing/nnfgenerator.h"

#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trux {
namespace {

using testing::SimpFixture;

// Terms are compared by pointer in these tests, so inputs, results and expected shapes must all be
// built in the one manager held by fx. The member order matters: mgr is a reference into fx, and
// nnf takes the address of mgr.
struct NnfFixture : ::testing::Test {
    SimpFixture fx;
    TermManager &mgr = fx.mgr;
    NNFGenerator nnf{&mgr};
    NnfFixture()
    {
        // a and b stand for atoms (equalities), x for an uninterpreted constant.
        mgr.simplification_enabled = true;
    }
    const Term_ *T(const std::string &s) { return fx.parse(s, true); }

    // Negations only on non-connectives; no iff unless allowed.
    bool in_nnf(const Term_ *root, bool iff_allowed)
    {
        // An explicit stack replaces recursion because the deep-formula test passes a chain 200000
        // levels high.
        std::vector<const Term_ *> st{root};
        hsh::HashSet<const Term_ *> seen;
        while (!st.empty()) {
            const Term_ *t = st.back();
            st.pop_back();
            // Subterms can be shared, so each is checked once; walking every path could take
            // exponential time.
            if (!seen.insert(t).second) continue;
            const Symbol *s = t->symbol;
            if (s == mgr.not_symbol) {
                // The operand need not be pushed: once it is known not to be a connective it
                // counts as an atom, and atoms are not entered. (not (not p)) is rejected here.
                const Symbol *c = t->children[0]->symbol;
                if (c == mgr.and_symbol || c == mgr.or_symbol || c == mgr.not_symbol || c == mgr.iff_symbol) return false;
            } else if (s == mgr.iff_symbol) {
                if (!iff_allowed) return false;
                st.push_back(t->children[0]);
                st.push_back(t->children[1]);
            } else if (s == mgr.and_symbol || s == mgr.or_symbol) {
                st.push_back(t->children[0]);
                st.push_back(t->children[1]);
            }
        }
        return true;
    }
};

TEST_F(NnfFixture, FullConversionShapes)
{
    const char *a = "(= i 1)", *b = "(= j 2)";
    auto S = [&](std::string s) {
        // Replaces each capital placeholder until none is left, so "(not A)" becomes "(not (= i
        // 1))". The loop ends because neither replacement text contains A or B.
        for (auto [k, v] : {std::pair{"A", a}, std::pair{"B", b}}) {
            for (size_t pos; (pos = s.find(k)) != std::string::npos;) s.replace(pos, 1, v);
        }
        return T(s);
    };
    EXPECT_EQ(nnf(S("(not (and A B))")), S("(or (not A) (not B))"));
    EXPECT_EQ(nnf(S("(not (or A (not B)))")), S("(and (not A) B)"));
    EXPECT_EQ(nnf(S("(iff A B)")), S("(and (or (not A) B) (or (not B) A))"));
    EXPECT_EQ(nnf(S("(not (iff A B))")), S("(or (and A (not B)) (and B (not A)))"));
    // Atoms are not entered: an ite over Booleans and a comparison stay.
    const Term_ *ite = T("(= (ite (not (and p q)) i j) 3)");
    EXPECT_EQ(nnf(ite), ite);
    EXPECT_EQ(nnf(mgr.make_not(ite)), mgr.make_not(ite));
    // Same result twice.
    const Term_ *f = S("(not (iff (and A p) (or B (not q))))");
    EXPECT_EQ(nnf(f), nnf(f));
}

TEST_F(NnfFixture, PartialConversionKeepsTopLevelDefinitions)
{
    // The expected right-hand side comes from the full conversion, so the next check isolates what
    // differs in the partial one: the iff around it stays.
    const Term_ *p2 = T("(not (and q (= i 1)))"), *p2n = nnf(p2);
    EXPECT_EQ(nnf.apply_partial(T("(and (iff p (not (and q (= i 1)))) (= j 3))")),
              mgr.make_and(mgr.make_iff(T("p"), p2n), T("(= j 3)")));
    EXPECT_EQ(nnf.apply_partial(mgr.make_iff(T("p"), p2)), mgr.make_iff(T("p"), p2n));
    // Under or, or with no constant argument, the iff is expanded.
    EXPECT_TRUE(in_nnf(nnf.apply_partial(T("(or (iff p (= i 1)) q)")), false));
    EXPECT_TRUE(in_nnf(nnf.apply_partial(T("(and (iff (= i 1) (= j 1)) q)")), false));
}

TEST_F(NnfFixture, SharedNodeUnderBothSignsAndDeepFormula)
{
    const Term_ *shared = T("(and (= i 1) (= j 2))");
    // The same node occurs once plain and once negated, so a result remembered for one sign must
    // not be reused for the other.
    const Term_ *f = mgr.make_and(mgr.make_or(shared, T("p")), mgr.make_or(mgr.make_not(shared), T("q")));
    const Term_ *g = nnf(f);
    EXPECT_TRUE(in_nnf(g, false));

    // A chain of 200000 alternating negated connectives.
    const Term_ *t = T("p");
    // Starts with (not (or (= i 0) p)), then negates an and around that. The nested term
    // alternates between second and first argument, so depth builds up on both sides.
    for (int i = 0; i < 200000; ++i) {
        const Term_ *atom = mgr.make_equal(T("i"), mgr.make_number(i));
        t = mgr.make_not(i % 2 ? mgr.make_and(t, atom) : mgr.make_or(atom, t));
    }
    EXPECT_TRUE(in_nnf(nnf(t), false));
    EXPECT_TRUE(in_nnf(nnf.apply_partial(t), true));
}

TEST_F(NnfFixture, RandomFormulasKeepTheirMeaning)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    // The fixed seed, with a plain remainder instead of a library distribution, gives the same
    // formulas on every run.
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    const char *leaves[] = {"p", "q", "(= i 1)", "(<= i j)", "(= (ite p i j) 2)", "true"};
    std::vector<std::string> pool(leaves, leaves + 6);
    testing::Z3Batch z3;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> nodes = pool;
        for (int n = 0; n < 8; ++n) {
            // Operands may be earlier results, so formulas nest and repeat subterms.
            std::string a = nodes[pick(nodes.size())], b = nodes[pick(nodes.size())];
            switch (pick(4)) {
            case 0: nodes.push_back("(and " + a + " " + b + ")"); break;
            case 1: nodes.push_back("(or " + a + " " + b + ")"); break;
            case 2: nodes.push_back("(not " + a + ")"); break;
            default: nodes.push_back("(iff " + a + " " + b + ")"); break;
            }
        }
        std::string text = nodes.back();
        // Odd rounds add a top-level definition of p, the case in which the partial conversion may
        // keep an iff.
        if (round % 2) text = "(and (iff p " + nodes[nodes.size() - 2] + ") " + text + ")";
        const Term_ *f = T(text);
        const Term_ *full = nnf(f), *part = nnf.apply_partial(f);
        EXPECT_TRUE(in_nnf(full, false)) << text;
        EXPECT_TRUE(in_nnf(part, true)) << text;
        // The shape checks alone would accept a well-formed result with a different meaning, so
        // both conversions are also compared with the input.
        z3.add_equivalence(mgr, f, full, "full " + text);
        z3.add_equivalence(mgr, f, part, "partial " + text);
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

} // namespace
} // namespace trux
