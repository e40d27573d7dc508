// Cardinality networks checked by brute force over every assignment.
#include "smt/preprocessing/cardmanager.h"

#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trux {
namespace {

// Evaluates a Boolean term over and/or/not/true/false and the inputs, with
// an explicit stack (the networks are DAGs with much sharing).
bool eval(TermManager &mgr, const Term_ *root, const hsh::HashMap<const Term_ *, bool> &inputs)
{
    // Values found so far, keyed by term. The inputs and the two constants are entered first
    // because they are the leaves: an input that was missing here would fall through to the throw
    // below.
    hsh::HashMap<const Term_ *, bool> val;
    for (auto &kv : inputs) val[kv.first] = kv.second;
    val[mgr.true_term] = true;
    val[mgr.false_term] = false;
    std::vector<const Term_ *> st{root};
    while (!st.empty()) {
        const Term_ *t = st.back();
        // A shared term can be pushed by several parents before it is first evaluated; the later
        // copies are dropped here.
        if (val.find(t) != val.end()) {
            st.pop_back();
            continue;
        }
        // A term with unvalued children stays on the stack below them and is looked at again once
        // they are done, so each lookup of a child's value further down finds an entry.
        bool pushed = false;
        for (uint64_t i = 0; i < t->arity(); ++i) {
            if (val.find(t->children[i]) == val.end()) {
                st.push_back(t->children[i]);
                pushed = true;
            }
        }
        if (pushed) continue;
        st.pop_back();
        const Symbol *s = t->symbol;
        bool v;
        if (s == mgr.and_symbol) v = val[t->children[0]] && val[t->children[1]];
        else if (s == mgr.or_symbol) v = val[t->children[0]] || val[t->children[1]];
        else if (s == mgr.not_symbol) v = !val[t->children[0]];
        else throw std::runtime_error("unexpected symbol");
        val[t] = v;
    }
    return val[root];
}

// Supplies the term manager and fresh lists of Boolean inputs; the names restart at x0 on every
// call.
struct CardFixture : ::testing::Test {
    TermManager mgr;
    std::vector<const Term_ *> vars(size_t n)
    {
        std::vector<const Term_ *> v;
        for (size_t i = 0; i < n; ++i) {
            v.push_back(mgr.make_constant(mgr.make_symbol("x" + std::to_string(i), mgr.bool_type)));
        }
        return v;
    }
};

TEST_F(CardFixture, SmallCasesHaveTheirShapes)
{
    std::vector<const Term_ *> none;
    // With no inputs the count is 0, so even the bound 0 holds trivially.
    for (unsigned k : {0u, 1u, 5u}) EXPECT_EQ(CardManager(&mgr, none, false).make_atmost(k), mgr.true_term);
    // An empty list sorts to an empty list (it used to recurse without end).
    std::vector<const Term_ *> sorted_none{mgr.true_term};
    CardManager::make_sorting(&mgr, none, sorted_none);
    // The output list was given one element beforehand, so this also shows that old contents are
    // discarded.
    EXPECT_TRUE(sorted_none.empty());
    auto one = vars(1);
    CardManager single(&mgr, one, false);
    // Built from true, left to right: and(true, not(x)).
    EXPECT_EQ(single.make_atmost(0), mgr.make_and(mgr.true_term, mgr.make_not(one[0])));
    EXPECT_EQ(single.make_atmost(1), mgr.true_term);
    auto v = vars(2);
    CardManager two(&mgr, v, false);
    // Two inputs exceed the bound 1 only when both are true.
    EXPECT_EQ(two.make_atmost(1), mgr.make_not(mgr.make_and(v[0], v[1])));
    EXPECT_EQ(two.make_atmost(2), mgr.true_term);
    // Documented three-input outputs.
    auto w = vars(3);
    // Outputs run from true to false: s[j] holds when more than j inputs are true. For w = (1, 0,
    // 1), o12 is 1 and a12 is 0, which gives 1, 1, 0.
    std::vector<const Term_ *> s;
    CardManager::make_sorting(&mgr, w, s);
    ASSERT_EQ(s.size(), 3u);
    const Term_ *o12 = mgr.make_or(w[1], w[2]), *a12 = mgr.make_and(w[1], w[2]);
    EXPECT_EQ(s[0], mgr.make_or(o12, w[0]));
    EXPECT_EQ(s[1], mgr.make_or(a12, mgr.make_and(o12, w[0])));
    EXPECT_EQ(s[2], mgr.make_and(a12, mgr.make_and(o12, w[0])));
}

TEST_F(CardFixture, MergeLengths)
{
    auto v = vars(8);
    // Equal and unequal lengths, with either side the shorter; no pair may add up to more than the
    // 8 inputs above.
    std::vector<std::pair<size_t, size_t>> cases{{1, 2}, {2, 1}, {3, 3}, {4, 4}, {2, 5}};
    for (auto [na, nb] : cases) {
        // The second list starts where the first ends, so the two share no input.
        std::vector<const Term_ *> a(v.begin(), v.begin() + na), b(v.begin() + na, v.begin() + na + nb), out;
        // Single-element lists are sorted; longer ones are sorted first.
        std::vector<const Term_ *> sa, sb;
        CardManager::make_sorting(&mgr, a, sa);
        CardManager::make_sorting(&mgr, b, sb);
        CardManager::make_merge(&mgr, sa, sb, out);
        EXPECT_EQ(out.size(), na + nb) << na << "," << nb;
    }
}

TEST_F(CardFixture, AtMostAndSortingAgreeWithCountingOnEveryAssignment)
{
    for (size_t n = 1; n <= 8; ++n) {
        auto v = vars(n);
        std::vector<const Term_ *> sorted;
        CardManager::make_sorting(&mgr, v, sorted);
        ASSERT_EQ(sorted.size(), n);
        for (bool neg : {false, true}) {
            CardManager cm(&mgr, v, neg);
            std::vector<const Term_ *> atmost;
            // The terms are built once per bound and then only evaluated; k = n is included, where
            // the result must hold for every assignment.
            for (unsigned k = 0; k <= n; ++k) atmost.push_back(cm.make_atmost(k));
            for (unsigned bits = 0; bits < (1u << n); ++bits) {
                hsh::HashMap<const Term_ *, bool> in;
                unsigned ones = 0;
                for (size_t i = 0; i < n; ++i) {
                    // Bit i of the counter is the value of input i: with n = 3, bits = 5 sets x0
                    // and x2, so ones is 2.
                    bool b = (bits >> i) & 1;
                    in[v[i]] = b;
                    ones += b;
                }
                // With neg set, the bound applies to the false inputs: n = 3 with two true ones
                // counts 1.
                unsigned counted = neg ? static_cast<unsigned>(n) - ones : ones;
                for (unsigned k = 0; k <= n; ++k) {
                    ASSERT_EQ(eval(mgr, atmost[k], in), counted <= k) << "n=" << n << " k=" << k << " bits=" << bits;
                }
                // The sorted outputs do not depend on neg, so one round of checking them is
                // enough.
                if (!neg) {
                    for (size_t j = 0; j < n; ++j) ASSERT_EQ(eval(mgr, sorted[j], in), j < ones);
                }
            }
        }
    }
}

} // namespace
} // namespace trux
