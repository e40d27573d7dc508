/*
 * Checks that a term bank hands out one pointer per symbol and child list, numbers terms upwards
 * from 1, and takes freed ids back after a removal. The fixture supplies one sort and makers for
 * function symbols and constants; the tests then compare pointers, ids and sizes as terms are
 * built, dropped and rebuilt.
 */
#include "smt/terms/signature.h"
#include "smt/terms/termbank.h"

#include <gtest/gtest.h>

using namespace trux;

namespace {

struct TermBankTest : ::testing::Test {
    TypeUniverse u;
    Signature sig{&u};
    TermBank bank;
    const Type *s = u.make_type("S");
    const Symbol *fun(const char *name, size_t n)
    {
        // The type vector holds the application marker, n argument sorts and the result sort: for
        // n = 2 it is marker, S, S, S.
        std::vector<const Type *> c(n + 2, s);
        c[0] = u.get_application_type();
        return sig.add_symbol(name, u.make_type(c));
    }
    const Term_ *constant(const char *name) { return bank.make_term(sig.add_symbol(name, s), nullptr); }
};

TEST_F(TermBankTest, HashConsingAndIds)
{
    const Term_ *a = constant("a");
    const Term_ *b = constant("b");
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(b->id, 2u);
    const Symbol *f = fun("f", 2);
    const Term_ *ab[] = {a, b};
    const Term_ *ba[] = {b, a};
    const Term_ *fab = bank.make_term(f, ab);
    EXPECT_EQ(bank.make_term(f, ab), fab);
    EXPECT_NE(bank.make_term(f, ba), fab);
    EXPECT_EQ(bank.size(), 4u);
    EXPECT_EQ(bank.next_id(), 5u);
    EXPECT_EQ(constant("a"), a);
    EXPECT_EQ(fab->children[0], a);
    EXPECT_EQ(fab->to_str(), "(f a b)");
}

TEST_F(TermBankTest, WideTermsLiveOutsideThePools)
{
    const Term_ *a = constant("a");
    const Symbol *g = fun("g", 5);
    const Term_ *args[] = {a, a, a, a, a};
    const Term_ *t = bank.make_term(g, args);
    EXPECT_EQ(bank.make_term(g, args), t);
    EXPECT_EQ(t->to_shallow_str(), "(g _ _ _ _ _)");
    // The flags are indexed by term id and id 0 is never a term. Id 2 lies past the end of the
    // vector, which counts as unseen.
    std::vector<bool> seen(2, false);
    seen[1] = true;
    EXPECT_EQ(bank.remove_unseen(seen), 1u);
    EXPECT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank.next_id(), 2u);
}

TEST_F(TermBankTest, RemoveUnseenFreesParentsBeforeChildren)
{
    // A chain of 20 nested terms: ids 1..20, each the parent of the last.
    const Symbol *h = fun("h", 1);
    const Term_ *t = constant("c");
    std::vector<const Term_ *> chain{t};
    for (int i = 1; i < 20; ++i) {
        // t doubles as a one-element child array and is overwritten once the call returns, so the
        // bank must not hold on to its address.
        t = bank.make_term(h, &t);
        chain.push_back(t);
    }
    // Eleven flags cover ids 0 to 10, so the ten terms 11 to 20 go.
    std::vector<bool> seen(11, true);
    EXPECT_EQ(bank.remove_unseen(seen), 10u);
    EXPECT_EQ(bank.next_id(), 11u);
    // Rebuilding finds the survivors and numbers new terms from 11.
    const Term_ *x = chain[9];
    EXPECT_EQ(bank.make_term(h, &chain[8]), x);
    EXPECT_EQ(bank.make_term(h, &x)->id, 11u);
    // An empty vector marks nothing as seen: the ten survivors and the rebuilt term 11 are
    // removed.
    EXPECT_EQ(bank.remove_unseen(std::vector<bool>()), 11u);
    EXPECT_EQ(bank.size(), 0u);
    EXPECT_EQ(bank.next_id(), 1u);
}

} // namespace
