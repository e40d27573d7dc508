/*
 * Checks that a TypeUniverse keeps one object per distinct type, so types can be compared by
 * pointer, and that it numbers them in the order they are made. Every test starts with its own
 * universe because the expected ids depend on that order. The later tests link types by the
 * subtype relation, then remove and collect some and look at what happens to ids, names and links.
 */
#include "smt/terms/typeuniverse.h"

#include <gtest/gtest.h>

using namespace trux;

namespace {

// Runs f and returns the message of the error it throws. The fixed text for the case without an
// error makes a missing throw show up as a plain mismatch; exceptions of other types pass through.
template <class F>
std::string error_of(F f)
{
    try {
        f();
    } catch (const TypeUniverse::error &e) {
        return e.what();
    }
    return "<no error>";
}

TEST(TypeUniverse, HashConsesByNameAndComponents)
{
    TypeUniverse u;
    const Type *i = u.make_type("Int");
    const Type *r = u.make_type("Real");
    EXPECT_EQ(i, u.make_type(std::string("Int")));
    // Id 1 belongs to the application type, so the first type made gets 2. The compound type below
    // is the third and prints its id, T(4).
    EXPECT_EQ(i->id, 2u);
    EXPECT_EQ(r->id, 3u);
    const Type *c = u.make_type(std::vector<const Type *>{i, r});
    EXPECT_EQ(c, u.make_type(std::vector<const Type *>{i, r}));
    // The order of the components is part of the identity.
    EXPECT_NE(c, u.make_type(std::vector<const Type *>{r, i}));
    EXPECT_EQ(c->to_str(), "T(4)");
    EXPECT_EQ(i->to_str(), "Int");
    // "->" is an ordinary simple type, not the application type.
    EXPECT_NE(u.make_type("->"), u.get_application_type());
    EXPECT_EQ(u.get_application_type()->id, 1u);
    // The empty list is the simple type with the empty name.
    EXPECT_EQ(u.make_type(std::vector<const Type *>{}), u.make_type(""));
}

TEST(TypeUniverse, AccessorErrors)
{
    TypeUniverse u;
    const Type *i = u.make_type("Int");
    const Type *c = u.make_type(std::vector<const Type *>{i, i});
    EXPECT_EQ(error_of([&] { c->get_name(); }), "Not a simple type!");
    EXPECT_EQ(error_of([&] { i->get_component(0); }), "Int is a simple type");
    // Two components make 0 and 1 the valid indices, so 2 is the first one outside.
    EXPECT_EQ(error_of([&] { c->get_component(2); }), c->to_str() + " has not enough components");
    EXPECT_EQ(c->get_component(1), i);
}

TEST(TypeUniverse, SubtypeRelation)
{
    TypeUniverse u;
    const Type *i = u.make_type("Int");
    const Type *r = u.make_type("Real");
    const Type *s = u.make_type("S");
    const Type *app = u.get_application_type();
    // The supertype comes first here, whereas is_subtype takes the subtype first: Int becomes a
    // subtype of Real.
    u.set_subtype(r, i);
    EXPECT_TRUE(u.is_subtype(i, r));
    EXPECT_FALSE(u.is_subtype(r, i));
    EXPECT_TRUE(u.is_subtype(s, s));
    // Compound types compare componentwise, every position the same way.
    const Type *fii = u.make_type(std::vector<const Type *>{app, i, i});
    const Type *frr = u.make_type(std::vector<const Type *>{app, r, r});
    EXPECT_TRUE(u.is_subtype(fii, frr));
    EXPECT_FALSE(u.is_subtype(frr, fii));
    // Application types of different length are unrelated, even though the shared positions would
    // hold.
    EXPECT_FALSE(u.is_subtype(fii, u.make_type(std::vector<const Type *>{app, r})));
    // A later position that fails decides, after earlier ones that hold.
    EXPECT_FALSE(u.is_subtype(u.make_type(std::vector<const Type *>{s, i, r}),
                              u.make_type(std::vector<const Type *>{s, r, i})));
    // Nesting a million levels deep, differing only at the bottom.
    const Type *deep_i = i;
    const Type *deep_r = r;
    for (int k = 0; k < 1000000; ++k) {
        // The growing part is the last component, so the comparison has to go down through every
        // level before it meets Int against Real. One stack frame per level would mean a million
        // of them.
        deep_i = u.make_type(std::vector<const Type *>{s, i, deep_i});
        deep_r = u.make_type(std::vector<const Type *>{s, i, deep_r});
    }
    EXPECT_TRUE(u.is_subtype(deep_i, deep_r));
    EXPECT_FALSE(u.is_subtype(deep_r, deep_i));

    // A type has at most one supertype, and Int already has Real.
    EXPECT_EQ(error_of([&] { u.set_subtype(s, i); }), "Int is already a subtype of another type");
    // Would put Real below Int while Int is below Real, closing a cycle.
    EXPECT_EQ(error_of([&] { u.set_subtype(i, r); }), "Int is a subtype of Real");
    EXPECT_EQ(error_of([&] { u.set_subtype(s, s); }), "S is a subtype of S");
    EXPECT_EQ(error_of([&] { u.set_subtype(app, s); }),
              "the special application type can't occur in the subtype relation");
    // The rejected calls above that tried to place S under a type left no link behind.
    EXPECT_EQ(u.get_supertype(s), nullptr);
}

TEST(TypeUniverse, RemoveAndCollect)
{
    TypeUniverse u;
    const Type *i = u.make_type("Int");
    const Type *r = u.make_type("Real");
    u.set_subtype(r, i);
    u.make_type(std::vector<const Type *>{i, r});
    u.remove_type(r);
    // A removed name makes a new type.
    const Type *r2 = u.make_type("Real");
    // Id 3 belonged to the removed Real and is not handed out again, as a later type was made in
    // between.
    EXPECT_NE(r2->id, 3u);
    hsh::HashSet<const Type *> keep;
    keep.insert(i);
    u.gc(keep);
    // Only Int is counted; the application type is not part of the size.
    EXPECT_EQ(u.size(), 1u);
    EXPECT_EQ(u.get_supertype(i), nullptr);  // its supertype was collected
    // Collection lowers the counter to one above the highest id kept: Int has 2, so 3 is next.
    // After the empty collection below it falls to 2, as id 1 stays with the application type.
    EXPECT_EQ(u.next_id(), 3u);
    EXPECT_EQ(u.make_type("X")->id, 3u);
    u.gc(hsh::HashSet<const Type *>());
    EXPECT_EQ(u.size(), 0u);
    EXPECT_EQ(u.make_type("Y")->id, 2u);
}

} // namespace
