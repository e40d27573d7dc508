/*
 * Checks how a symbol table hands out ids, rejects clashing names and reclaims symbols. Each test
 * starts with a fresh signature over its own type universe, so the expected ids count from 1.
 * Removal only hides a name from lookup; the collection calls then report how many symbols they
 * dropped.
 */
#include "smt/terms/signature.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace trux;

namespace {

struct SignatureTest : ::testing::Test {
    TypeUniverse u;
    Signature sig{&u};
    const Type *i = u.make_type("Int");
    const Type *r = u.make_type("Real");
    // The application type at the head marks a function type; the last entry is the result, so
    // this one has arity 2.
    const Type *f2 = u.make_type(std::vector<const Type *>{u.get_application_type(), i, i, r});
};

TEST_F(SignatureTest, AddFindsOrMakes)
{
    Symbol *x = sig.add_symbol("x", i);
    EXPECT_EQ(x->id, 1u);
    EXPECT_EQ(x->arity, 0u);
    EXPECT_EQ(sig.add_symbol("x", i), x);
    EXPECT_EQ(sig.next_id(), 2u);
    EXPECT_EQ(sig.get_symbol("x"), x);
    EXPECT_EQ(sig.get_symbol("y"), nullptr);
    Symbol *f = sig.add_symbol("f", f2);
    EXPECT_EQ(f->arity, 2u);
    EXPECT_EQ(f->get_output_type(), r);
    EXPECT_EQ(sig.compute_arity(i), 0u);
    // Without the application type in front, a two-element type counts as arity 0.
    EXPECT_EQ(sig.compute_arity(u.make_type(std::vector<const Type *>{i, r})), 0u);
    try {
        sig.add_symbol("x", r);
        FAIL();
    } catch (const Signature::error &e) {
        EXPECT_STREQ(e.what(), "A symbol with name `x' already exists, with type: Int");
    }
    EXPECT_EQ(sig.get_symbol("x"), x);
}

TEST_F(SignatureTest, RemoveReviveAndCollect)
{
    Symbol *x = sig.add_symbol("x", i);
    sig.add_symbol("y", i);
    sig.remove_symbol("x");
    EXPECT_EQ(sig.get_symbol("x"), nullptr);
    EXPECT_EQ(sig.add_symbol("x", i), x);  // revived with its id
    EXPECT_EQ(x->id, 1u);
    EXPECT_EQ(sig.next_id(), 3u);

    // Remove x, re-add it with another type, remove again: both wait, with
    // readable names, until the next collection.
    sig.remove_symbol("x");
    Symbol *x2 = sig.add_symbol("x", r);
    EXPECT_NE(x2, x);
    // Ids 1 and 2 still belong to the removed x and to y, so the new symbol gets 3.
    EXPECT_EQ(x2->id, 3u);
    sig.remove_symbol("x");
    EXPECT_STREQ(x->name, "x");
    EXPECT_STREQ(x2->name, "x");
    EXPECT_EQ(sig.gc_removed(), 2u);

    try {
        sig.remove_symbol("x");
        FAIL();
    } catch (const Signature::error &e) {
        EXPECT_STREQ(e.what(), "No symbol with name `x' is present");
    }
}

TEST_F(SignatureTest, GcKeepsOnlyKeptSymbols)
{
    Symbol *a = sig.add_symbol("a", i);
    sig.add_symbol("b", i);
    sig.add_symbol("c", i);
    sig.remove_symbol("c");
    hsh::HashSet<const Symbol *> keep;
    keep.insert(a);
    // Counts the live but unkept b as well as the already removed c; next_id then falls from 4 to
    // 2, just above a.
    EXPECT_EQ(sig.gc(keep), 2u);
    EXPECT_EQ(sig.size(), 1u);
    EXPECT_EQ(sig.next_id(), 2u);
    EXPECT_EQ(sig.gc(hsh::HashSet<const Symbol *>()), 1u);
    EXPECT_EQ(sig.next_id(), 1u);
}

} // namespace
