/*
 * Checks how the term manager types, names, shares and recognises the array operators read, write
 * and constant array. The fixture makes an Int-to-Int and an Int-to-Real array type with a few
 * constants, and the tests build terms from them and compare pointers, symbol names and output
 * types. Refused input is checked through the exact error text. Operator symbols are named after
 * the printed index and element types, which the last two tests push to nested arrays and to two
 * sorts that print alike.
 */
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trux;

namespace {

// Turns the outcome of a call into text, so that success and failure can be compared in the same
// way. The prefix on the second handler keeps an exception of another class from matching an
// expected message.
std::string tm_error(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TermManager::error &e) {
        return e.what();
    } catch (const Exception &e) {
        return std::string("other: ") + e.what();
    }
    return "<no error>";
}

struct ArrayTest : ::testing::Test {
    // Must stay the first member: the initialisers below run in declaration order and use the
    // manager, and the constants also need ii and ir.
    TermManager tm;
    const Term_ *var(const char *name, const Type *t) { return tm.make_constant(tm.make_symbol(name, t)); }
    const Type *ii = tm.get_array_type(tm.int_type, tm.int_type);
    const Type *ir = tm.get_array_type(tm.int_type, tm.real_type);
    const Term_ *a = var("a", ii);
    const Term_ *b = var("b", ir);
    const Term_ *i = var("i", tm.int_type);
    const Term_ *j = var("j", tm.int_type);
};

TEST_F(ArrayTest, TypesAreSharedAndShaped)
{
    EXPECT_EQ(tm.get_array_type(tm.int_type, tm.int_type), ii);
    EXPECT_NE(ir, ii);
    // The components are the array constructor marker, the index type and the element type, in
    // that order.
    ASSERT_EQ(ii->components.size(), 3u);
    EXPECT_EQ(ii->components[0], tm.array_ctor_type);
    EXPECT_EQ(ir->components[2], tm.real_type);
}

TEST_F(ArrayTest, ConstructorsBuildHashConsedTermsOfTheRightType)
{
    const Term_ *r = tm.make_array_read(a, i);
    EXPECT_EQ(tm.make_array_read(a, i), r);
    EXPECT_EQ(r->symbol->name, std::string("`read_int_int`"));
    EXPECT_EQ(r->symbol->get_output_type(), tm.int_type);
    EXPECT_EQ(tm.signature->get_symbol("`read_int_int`"), r->symbol);
    EXPECT_EQ(tm.make_array_read_symbol(tm.int_type, tm.int_type), r->symbol);

    const Term_ *w = tm.make_array_write(a, i, j);
    EXPECT_EQ(w->symbol->name, std::string("`write_int_int`"));
    EXPECT_EQ(w->symbol->get_output_type(), ii);
    EXPECT_EQ(w->to_str(), "(`write_int_int` a i j)");

    // The constant array is given its full array type, not the element type, and takes the element
    // value as its one argument. Here the Int term i passes as a Real element.
    const Term_ *c = tm.make_array_const(ir, i);
    // Real is written as rat in symbol names, so the name does not repeat the type's name in this
    // interface.
    EXPECT_EQ(c->symbol->name, std::string("`const_int_rat`"));
    EXPECT_EQ(c->symbol->get_output_type(), ir);
    EXPECT_EQ(c->symbol->arity, 1u);
    EXPECT_EQ(tm.make_array_read(c, j)->symbol->get_output_type(), tm.real_type);
}

TEST_F(ArrayTest, Errors)
{
    const Type *fn = tm.get_function_type({tm.int_type}, tm.int_type);
    const Term_ *v8 = var("v8", tm.get_bv_type(8));
    EXPECT_EQ(tm_error([&] { tm.make_array_read(i, j); }), "type error. term i is not an array");
    EXPECT_EQ(tm_error([&] { tm.make_array_write(i, j, j); }), "type error. term i is not an array");
    EXPECT_EQ(tm_error([&] { tm.make_array_const(tm.int_type, i); }), "type error. type Int is not an array");
    EXPECT_EQ(tm_error([&] { tm.get_array_type(tm.int_type, tm.bool_type); }),
              "Arrays with Bool as argument are not supported");
    EXPECT_EQ(tm_error([&] { tm.get_array_type(tm.bool_type, tm.int_type); }),
              "Arrays with Bool as argument are not supported");
    EXPECT_EQ(tm_error([&] { tm.get_array_type(tm.int_type, fn); }),
              "Arrays with functions as arguments are not supported");
    EXPECT_EQ(tm_error([&] { tm.get_array_type(fn, tm.int_type); }),
              "Arrays with functions as arguments are not supported");

    // The flag lifts the ban on Bool components; function types stay refused whatever its value.
    tm.bool_args_forbidden = false;
    EXPECT_EQ(tm_error([&] { tm.get_array_type(tm.int_type, tm.bool_type); }), "<no error>");
    EXPECT_EQ(tm_error([&] { tm.get_array_type(tm.int_type, fn); }),
              "Arrays with functions as arguments are not supported");

    // Value and index checks come from make_term's type check: subtypes pass.
    EXPECT_EQ(tm_error([&] { tm.make_array_write(b, i, j); }), "<no error>");
    std::string msg = tm_error([&] { tm.make_array_write(b, i, v8); });
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test. The printed bit-vector type that follows is left out of the comparison.
    EXPECT_EQ(msg.rfind("type error. term v8 has type ", 0), 0u) << msg;
    EXPECT_NE(msg.find("but Real was expected. (make_array_write)"), std::string::npos) << msg;
    // The subtype rule runs one way: an Int passes where Real is expected, but a Real index into
    // an Int-indexed array is refused.
    msg = tm_error([&] { tm.make_array_read(a, var("r", tm.real_type)); });
    EXPECT_NE(msg.find("(make_array_read)"), std::string::npos) << msg;
    // The manager stays usable.
    EXPECT_EQ(tm.make_array_read(a, i), tm.make_array_read(a, i));
}

TEST_F(ArrayTest, NestedArraysUseTheElementTypeText)
{
    const Type *nested = tm.get_array_type(tm.int_type, ii);
    const Term_ *n = var("n", nested);
    const Term_ *inner = tm.make_array_read(n, i);
    EXPECT_EQ(inner->symbol->get_output_type(), ii);
    // The element type's whole printed form goes into the name, so reads at different nesting
    // depths get different symbols.
    EXPECT_EQ(inner->symbol->name, "`read_int_" + ii->to_str() + "`");
    EXPECT_EQ(tm.make_array_read(inner, j)->symbol->get_output_type(), tm.int_type);
}

TEST_F(ArrayTest, Recognisers)
{
    const Symbol *rd = tm.make_array_read_symbol(tm.int_type, tm.real_type);
    const Symbol *wr = tm.make_array_write_symbol(tm.int_type, tm.real_type);
    const Symbol *cs = tm.make_array_const_symbol(tm.int_type, tm.real_type);
    EXPECT_NE(rd, wr);
    EXPECT_NE(wr, cs);
    EXPECT_NE(rd, cs);

    struct Case {
        const Symbol *s;
        bool read, write, cnst;
    } cases[] = {
        {rd, true, false, false},
        {wr, false, true, false},
        {cs, false, false, true},
        {tm.and_symbol, false, false, false},
        {i->symbol, false, false, false},
    };
    using Rec = bool (TermManager::*)(const Symbol *, const Type **, const Type **) const;
    // The order read, write, const must match the order of the flags in want below, since k
    // indexes both arrays.
    Rec recs[] = {&TermManager::is_array_read, &TermManager::is_array_write, &TermManager::is_array_const};
    for (const Case &c : cases) {
        bool want[] = {c.read, c.write, c.cnst};
        for (int k = 0; k < 3; ++k) {
            // Bool serves as a marker, being neither the index nor the element type of these
            // operators. If a recogniser wrote to its outputs before failing, the checks in the
            // else branch would show it.
            const Type *idx = tm.bool_type, *elem = tm.bool_type;
            EXPECT_EQ((tm.*recs[k])(c.s, &idx, &elem), want[k]) << c.s->name << " " << k;
            if (want[k]) {
                EXPECT_EQ(idx, tm.int_type);
                EXPECT_EQ(elem, tm.real_type);
            } else {
                EXPECT_EQ(idx, tm.bool_type);
                EXPECT_EQ(elem, tm.bool_type);
            }
            // Callers that need just the yes or no may pass null for both outputs.
            EXPECT_EQ((tm.*recs[k])(c.s, nullptr, nullptr), want[k]);
        }
    }
    EXPECT_EQ(tm.get_tag(cs), SymbolTag::ARRAY_CONST);
}

TEST_F(ArrayTest, ClashingSymbolTextIsRefusedBySignature)
{
    // A declared sort named "int" prints like Int in symbol texts.
    const Type *sort = tm.get_simple_type("int");
    // Made first so that the name `read_int_int` is taken by the symbol over Int. The same request
    // for the declared sort yields that name with a different type, and the signature throws.
    tm.make_array_read_symbol(tm.int_type, tm.int_type);
    EXPECT_THROW(tm.make_array_read_symbol(sort, tm.int_type), Signature::error);
    const Term_ *s = var("s", tm.get_array_type(sort, tm.int_type));
    // The clash also surfaces when the symbol is made on the way to a term, not just when it is
    // asked for directly.
    EXPECT_THROW(tm.make_array_read(s, var("k", sort)), Signature::error);
    // Other operators of the pair are unaffected.
    EXPECT_EQ(tm.make_array_write(s, var("k2", sort), i)->symbol->name, std::string("`write_int_int`"));
}

} // namespace
