/*
 * Checks bit-vector types, operators, numerals, error messages and SMT-LIB output of the term
 * manager. Operator symbols carry their parameters and operand widths in their names, and the
 * recognisers hand these numbers back. The fixture offers constants of widths 4, 8 and 16 and an
 * Int, which the tests combine into valid and invalid applications. Numerals are symbols named
 * value_width, so the tests also cover what happens when a declared symbol already bears such a
 * name.
 */
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace trux;

namespace {

// Catches the manager's own error class and nothing else, so an exception of another class escapes
// and fails the test.
std::string tm_error(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TermManager::error &e) {
        return e.what();
    }
    return "<no error>";
}

struct BVTest : ::testing::Test {
    TermManager tm;
    const Term_ *var(const char *name, const Type *t) { return tm.make_constant(tm.make_symbol(name, t)); }
    const Type *bv8 = tm.get_bv_type(8);
    const Term_ *a = var("a", bv8);
    const Term_ *b = var("b", bv8);
    const Term_ *c = var("c", tm.get_bv_type(4));
    // The term is called d, and that is the name the width error message below quotes.
    const Term_ *wide = var("d", tm.get_bv_type(16));
    const Term_ *i = var("i", tm.int_type);
};

TEST_F(BVTest, TypesPerWidth)
{
    EXPECT_EQ(tm.get_bv_type(8), bv8);
    EXPECT_NE(tm.get_bv_type(16), bv8);
    // The width is stored as a type whose name is the decimal number, in the component after the
    // constructor marker.
    EXPECT_EQ(bv8->components[1], tm.universe->make_type("8"));
    unsigned long w = 0;
    EXPECT_TRUE(tm.is_bv_type(bv8, &w));
    EXPECT_EQ(w, 8u);
    EXPECT_FALSE(tm.is_bv_type(tm.int_type, &w));
    // Width 0 is accepted and survives the round trip from width to type and back.
    EXPECT_EQ(tm.get_width_from_type(tm.get_type_from_width(0)), 0u);
    QNumber n;
    // The size of the domain is 2 to the power of the width. For 64 bits this is one more than a
    // 64-bit unsigned integer can hold, hence the arbitrary-precision output.
    EXPECT_TRUE(tm.is_finite_domain_type(tm.get_bv_type(64), &n));
    EXPECT_EQ(n.to_str(), "18446744073709551616");
    EXPECT_TRUE(tm.is_finite_domain_type(bv8, &n));
    EXPECT_EQ(n, QNumber(256L));
}

TEST_F(BVTest, OperatorsAreHashConsedAndRecognised)
{
    const Term_ *sum = tm.make_bv_add(a, b);
    EXPECT_EQ(tm.make_bv_add(a, b), sum);
    EXPECT_STREQ(sum->symbol->name, "`bvadd_8`");
    EXPECT_EQ(tm.get_tag(sum->symbol), SymbolTag::BV_ADD);
    unsigned long w = 0, n = 0, x = 0;
    EXPECT_TRUE(tm.is_bv_add(sum->symbol, &w));
    EXPECT_EQ(w, 8u);
    EXPECT_TRUE(tm.is_bv_add(sum->symbol, nullptr));
    EXPECT_FALSE(tm.is_bv_sub(sum->symbol, &w));
    // An odd starting value shows that a failing recogniser leaves its outputs alone.
    w = 77;
    EXPECT_FALSE(tm.is_bv_extract(sum->symbol, &w, &n, &x));
    EXPECT_EQ(w, 77u);  // untouched

    // One application with the symbol name and output type it must have. Result widths follow the
    // operator: extract 7 down to 4 gives 7 - 4 + 1 = 4 bits, concat gives 8 + 4 = 12, and
    // extending by 24 gives 8 + 24 = 32. A rotation by 9 on 8 bits keeps the 9 in its name and is
    // not reduced to 1.
    struct Row {
        const Term_ *t;
        const char *name;
        const Type *type;
    } rows[] = {
        {tm.make_bv_ult(a, b), "`bvult_8`", tm.bool_type},
        {tm.make_bv_sle(a, b), "`bvsle_8`", tm.bool_type},
        {tm.make_bv_comp(a, b), "`bvcomp_8`", tm.get_bv_type(1)},
        {tm.make_bv_not(a), "`bvnot_8`", bv8},
        {tm.make_bv_neg(a), "`bvneg_8`", bv8},
        {tm.make_bv_ashr(a, b), "`bvashr_8`", bv8},
        {tm.make_bv_concat(a, c), "`bvconcat_8_4`", tm.get_bv_type(12)},
        {tm.make_bv_extract(7, 4, wide), "`bvextract_7_4_16`", tm.get_bv_type(4)},
        {tm.make_bv_extract(7, 0, a), "`bvextract_7_0_8`", bv8},
        {tm.make_bv_rotate_left(9, a), "`bvrol_9_8`", bv8},
        {tm.make_bv_zero_extend(24, a), "`bvzext_24_8`", tm.get_bv_type(32)},
        {tm.make_bv_sign_extend(0, a), "`bvsext_0_8`", bv8},
        {tm.make_int_from_sbv(a), "`sbv2int_8`", tm.int_type},
        {tm.make_int_from_ubv(a), "`ubv2int_8`", tm.int_type},
        {tm.make_int_to_bv(8, i), "`int2bv_8`", bv8},
        {tm.make_bv_zero_extend(0, a), "`bvzext_0_8`", bv8},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.t->symbol->name, r.name);
        EXPECT_EQ(r.t->symbol->get_output_type(), r.type);
        EXPECT_TRUE(tm.is_interpreted(r.t->symbol));
    }
    // The row numbers here and below depend on the order of the table: 6 is the concat, 7 the
    // extract from wide, 9 the rotation and 14 the int2bv. New rows belong at the end.
    EXPECT_TRUE(tm.is_bv_concat(rows[6].t->symbol, &w, &n));
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(tm.is_bv_extract(rows[7].t->symbol, &w, &n, &x));
    // Packs the three outputs into one number: 7 * 10000 + 4 * 100 + 16 = 70416.
    EXPECT_EQ(w * 10000 + n * 100 + x, 70416u);
    // The rotation amount comes out before the width, the same order as in the name.
    EXPECT_TRUE(tm.is_bv_rotate_left(rows[9].t->symbol, &n, &w));
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(w, 8u);
    EXPECT_TRUE(tm.is_int_to_bv(rows[14].t->symbol, &w));
    EXPECT_EQ(w, 8u);
}

TEST_F(BVTest, Errors)
{
    // A failing call and its full message. Some cases also pin the order of checks: an empty
    // extraction range is reported before the argument's type is looked at, while the upper bound
    // can be compared after that, as it needs the argument's width.
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"first argument an integer", [&] { tm.make_bv_add(i, a); }, "type error. term i is not a bit vector"},
        {"not of an integer", [&] { tm.make_bv_not(i); }, "type error. term i is not a bit-vector"},
        {"second of another width", [&] { tm.make_bv_add(a, wide); },
         "type error. term d has type " + wide->symbol->type->to_str() + ", but " + bv8->to_str() +
             " was expected. (make_bv_add)"},
        {"concat, second not a bit-vector", [&] { tm.make_bv_concat(a, i); }, "type error. term i is not a bit vector"},
        {"int2bv of a bit-vector", [&] { tm.make_int_to_bv(8, a); },
         "type error. term a has type " + bv8->to_str() + ", but Int was expected. (make_int_to_bv)"},
        {"sbv2int of an integer", [&] { tm.make_int_from_sbv(i); }, "type error. term i is not a bit vector"},
        {"extract beyond the width", [&] { tm.make_bv_extract(8, 0, a); },
         "range too large in bv extraction. arg has width 8, but range is [8:0]"},
        {"extract of an empty range, before the type", [&] { tm.make_bv_extract(0, 1, i); },
         "bv extraction of an empty range: [0:1]"},
        {"extract of an integer", [&] { tm.make_bv_extract(1, 0, i); }, "type error. term i is not a bit-vector"},
        {"256 in 8 bits", [&] { tm.make_bv_number(256, 8); }, "the number 256 doesn't fit in 8 bits"},
        {"1 in 0 bits", [&] { tm.make_bv_number(1, 0); }, "the number 1 doesn't fit in 0 bits"},
        {"negative", [&] { tm.make_bv_number(-1, 8); }, "can't make a bv number from a negative number: -1"},
        {"fraction", [&] { tm.make_bv_number(QNumber(1L, 2L), 8); },
         "can't make a bv number from a fractional number: 1/2"},
        {"2^64 in 64 bits", [&] { tm.make_bv_number(QNumber::from_str("18446744073709551616"), 64); },
         "the number 18446744073709551616 doesn't fit in 64 bits"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tm_error(c.make), c.message);
    }
    // The symbol made before the failing type check stays cached.
    EXPECT_NE(tm.bv_add_symbols.find(8), tm.bv_add_symbols.end());
    // The first argument sets the width of the operator, so adding a and the 16-bit term asked for
    // the 8-bit symbol and left no entry for 16.
    EXPECT_EQ(tm.bv_add_symbols.find(16), tm.bv_add_symbols.end());
    // An integer first argument is refused before any symbol is made.
    EXPECT_EQ(tm.bv_add_symbols.size(), 1u);
}

TEST_F(BVTest, Numerals)
{
    const Term_ *n255 = tm.make_bv_number(255, 8);
    EXPECT_STREQ(n255->symbol->name, "255_8");
    // The overloads for machine integers and for QNumber lead to the same shared term.
    EXPECT_EQ(tm.make_bv_number(QNumber(255L), 8), n255);
    // The width is part of a numeral's identity, so 5 in 8 bits and 5 in 16 bits are different
    // terms.
    EXPECT_NE(tm.make_bv_number(5, 8), tm.make_bv_number(5, 16));
    QNumber v;
    EXPECT_TRUE(tm.is_number(n255->symbol, &v));
    EXPECT_EQ(v, QNumber(255L));
    EXPECT_EQ(n255->symbol->type, bv8);
    // A width of 0 leaves room for one value, 0; the error cases above show that 1 is refused.
    EXPECT_STREQ(tm.make_bv_number(0, 0)->symbol->name, "0_0");
    EXPECT_STREQ(tm.make_bv_number(QNumber::from_str("18446744073709551615"), 64)->symbol->name,
                 "18446744073709551615_64");

    // With type checking off the range check is skipped as well: -1 is neither refused nor wrapped
    // to 255, and both the name and the stored value keep it.
    tm.typecheck_enabled = false;
    const Term_ *m1 = tm.make_bv_number(-1, 8);
    EXPECT_STREQ(m1->symbol->name, "-1_8");
    EXPECT_TRUE(tm.is_number(m1->symbol, &v));
    EXPECT_EQ(v, QNumber(-1L));
    tm.typecheck_enabled = true;

    // Takes the name the numeral 7 in 8 bits would need, but with type Int, so the maker must
    // refuse instead of returning a term of the wrong type.
    tm.make_symbol("7_8", tm.int_type);
    EXPECT_EQ(tm_error([&] { tm.make_bv_number(7, 8); }),
              "a symbol for 7_8 already exists, but it has the wrong type: Int");
    // A declared constant that merely bears a numeral's name and sort is not
    // that numeral: taking it for one would equate a free constant with 9.
    tm.make_symbol("9_8", bv8);
    EXPECT_EQ(tm_error([&] { tm.make_bv_number(9, 8); }), "a symbol for 9_8 already exists, but it is not a number");
}

TEST_F(BVTest, PrintsAsSmtLib2)
{
    // Printing goes through the manager, which turns a symbol such as `bvextract_3_0_12` back into
    // the indexed SMT-LIB operator.
    auto text = [&](const Term_ *t) {
        std::ostringstream out;
        out << outterm{&tm, t};
        return out.str();
    };
    EXPECT_EQ(text(tm.make_bv_add(a, tm.make_bv_number(3, 8))), "(bvadd a #b00000011)");
    EXPECT_EQ(text(tm.make_bv_extract(3, 0, tm.make_bv_concat(a, c))), "((_ extract 3 0) (concat a c))");
    EXPECT_EQ(text(tm.make_bv_lshl(tm.make_bv_zero_extend(0, a), b)), "(bvshl ((_ zero_extend 0) a) b)");
    const Term_ *v = tm.make_named_variable("v", bv8);
    EXPECT_EQ(text(tm.make_forall(v, tm.make_bv_ule(v, a))), "(forall ((v (_ BitVec 8))) (bvule v a))");
}

} // namespace
