/*
 * Checks the maps from subterms to their free variables, one with sets and one with vectors as
 * values. The first test spells out expected sets for small quantified terms, and the second uses
 * the set map as the reference for the vector map.
 */
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace trux;

namespace {

using TextMap = std::map<std::string, std::set<std::string>>;

struct FreeVarTest : ::testing::Test {
    TermManager tm;
    const Type *I = tm.int_type;
    const Symbol *p = tm.make_symbol("p", tm.get_function_type({I, I}, tm.bool_type));
    const Symbol *q = tm.make_symbol("q", tm.get_function_type({I}, tm.bool_type));
    const Term_ *x = tm.make_named_variable("x", I);
    const Term_ *y = tm.make_named_variable("y", I);
    const Term_ *c = tm.make_constant(tm.make_symbol("c", I));

    const Term_ *P(const Term_ *a, const Term_ *b) { return tm.make_uninterpreted_function(p, {a, b}); }
    const Term_ *Q(const Term_ *a) { return tm.make_uninterpreted_function(q, {a}); }

    // The set map in text form, for readable comparisons.
    TextMap sets(const Term_ *t)
    {
        // Terms without free variables get no entry, so a closed term yields an empty map.
        TextMap out;
        for (const auto &e : tm.get_free_variable_set_map(t)) {
            for (const Symbol *s : e.second) {
                out[e.first->to_str()].insert(s->name);
            }
        }
        return out;
    }
};

// A binder's variable is itself a child of the quantifier term, so it has an entry even where the
// body does not use it: forall x (q c) yields x alone. The quantifier then removes that variable
// from its own set.
TEST_F(FreeVarTest, SetMapCases)
{
    const Term_ *pxy = P(x, y);
    struct Case {
        const char *what;
        const Term_ *term;
        TextMap want;
    } cases[] = {
        {"closed", P(c, c), {}},
        {"variable", x, {{"'x", {"'x"}}}},
        {"forall x (p x y)",
         tm.make_forall(x, pxy),
         {{"'x", {"'x"}}, {"'y", {"'y"}}, {"(p 'x 'y)", {"'x", "'y"}}, {"(`forall_int` 'x (p 'x 'y))", {"'y"}}}},
        {"forall x (q c)", tm.make_forall(x, Q(c)), {{"'x", {"'x"}}}},
        {"nested binders", tm.make_forall(x, tm.make_forall(x, Q(x))), {{"'x", {"'x"}}, {"(q 'x)", {"'x"}}}},
        {"bound and free occurrences",
         tm.make_and(Q(x), tm.make_forall(x, Q(x))),
         {{"'x", {"'x"}}, {"(q 'x)", {"'x"}}, {"(`and` (q 'x) (`forall_int` 'x (q 'x)))", {"'x"}}}},
        {"unused binder", tm.make_forall(x, Q(y)), {{"'x", {"'x"}}, {"'y", {"'y"}}, {"(q 'y)", {"'y"}}, {"(`forall_int` 'x (q 'y))", {"'y"}}}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(sets(k.term), k.want) << k.what;
    }
}

TEST_F(FreeVarTest, VectorMapMatchesSetMap)
{
    // Shared subterms and several paths to the same variable.
    const Term_ *shared = P(x, y);
    // shared occurs both outside and under the binder of y. Its own entry holds x and y, whereas
    // the exists term keeps just x.
    const Term_ *t = tm.make_and(tm.make_or(shared, Q(x)), tm.make_exists(y, tm.make_and(shared, Q(c))));
    TermManager::FreeVariableSetMap s = tm.get_free_variable_set_map(t);
    TermManager::FreeVariableMap v = tm.get_free_variable_map(t);
    ASSERT_EQ(v.size(), s.size());
    for (const auto &e : s) {
        auto it = v.find(e.first);
        ASSERT_NE(it, v.end());
        // Equal sizes of the vector and its set rule out duplicates. Together with equal counts
        // and the membership test below, this makes the two results the same.
        std::set<const Symbol *> distinct(it->second.begin(), it->second.end());
        EXPECT_EQ(distinct.size(), it->second.size());
        EXPECT_EQ(distinct.size(), e.second.size());
        for (const Symbol *sym : it->second) {
            EXPECT_TRUE(e.second.count(sym));
        }
    }
    // y is bound in the right half but free in the left, so the whole term still has both x and y.
    EXPECT_EQ(s.find(t)->second.size(), 2u);
    EXPECT_TRUE(tm.get_free_variable_map(c).empty());
}

} // namespace
