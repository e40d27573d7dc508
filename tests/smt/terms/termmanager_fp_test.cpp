// Floating-point types, operators, recognisers and numerals of the term
// manager, and copying them between managers.
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trux;

namespace {

// Returns the message of any Exception, or a fixed text when the call succeeds, so a missing error
// shows up as a failed comparison.
std::string message_of(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.get_msg();
    }
    return "<no exception>";
}

} // namespace

TEST(TermManagerFp, TypesAndSymbols)
{
    TermManager m;
    EXPECT_EQ("too small exponent and/or mantissa width for FP numbers: 1, 5 (min is 2, 2)",
              message_of([&] { m.get_fp_type(1, 5); }));
    const Type *t = m.get_fp_type(2, 2);
    EXPECT_TRUE(m.is_fp_type(t));
    // The minimum widths are enforced under type checking alone. With it off, the format refused
    // above is made, and its parameter component is named exponent:mantissa.
    m.typecheck_enabled = false;
    const Type *small = m.get_fp_type(1, 5);
    EXPECT_EQ("1:5", small->components[1]->name);
    m.typecheck_enabled = true;

    const Symbol *add = m.make_fp_add_symbol(8, 23);
    EXPECT_EQ(add, m.make_fp_add_symbol(8, 23));
    EXPECT_STREQ("`fpadd_8_23`", add->name);
    size_t e = 0, mm = 0;
    EXPECT_TRUE(m.is_fp_add(add, &e, &mm));
    EXPECT_EQ(8u, e);
    EXPECT_EQ(23u, mm);
    // A failed recogniser must not touch its outputs, so both start from a value that add does not
    // contain.
    e = mm = 99;
    EXPECT_FALSE(m.is_fp_sub(add, &e, &mm));
    EXPECT_EQ(99u, e);

    // The source format comes first and the target second, and the recogniser returns the four
    // widths in that order. Swapping the formats gives a different symbol.
    const Symbol *cast = m.make_fp_cast_symbol(8, 23, 11, 52);
    EXPECT_STREQ("`fpcast__8_23_11_52`", cast->name);
    EXPECT_NE(cast, m.make_fp_cast_symbol(11, 52, 8, 23));
    size_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_TRUE(m.is_fp_cast(cast, &a, &b, &c, &d));
    EXPECT_EQ((std::vector<size_t>{8, 23, 11, 52}), (std::vector<size_t>{a, b, c, d}));
    // Expected names for operators with differing parameter order: conversions from a bit-vector
    // put its width first, conversions to one put it last. The mantissa width leaves out the
    // hidden bit, so the IEEE bit pattern for 8 and 23 has 1 + 8 + 23 = 32 bits.
    struct {
        const Symbol *s;
        const char *name;
    } names[] = {
        {m.make_fp_sqrt_symbol(8, 23), "`fpsqrt_8_23`"},
        {m.make_fp_isnan_symbol(8, 23), "`fpisnan_8_23`"},
        {m.make_fp_neg_symbol(8, 23), "`fpneg_8_23`"},
        {m.make_fp_from_sbv_symbol(32, 8, 23), "`fpfromsbv__32_8_23`"},
        {m.make_fp_to_ubv_symbol(8, 23, 32), "`fptoubv__8_23_32`"},
        {m.make_fp_as_ieeebv_symbol(8, 23), "`fpasbv__8_23_32`"},
        {m.make_fp_from_ieeebv_symbol(8, 23), "`fpfromieeebv__32_8_23`"},
        {m.make_fp_round_to_int_symbol(8, 23), "`fproundtoint_8_23`"},
    };
    for (auto &n : names) EXPECT_STREQ(n.name, n.s->name);
    // Both outputs may be null when just the kind of type matters.
    EXPECT_TRUE(m.is_fp_type(m.get_fp_type(8, 23), nullptr, nullptr));
    EXPECT_FALSE(m.is_fp_type(m.get_bv_type(32)));
}

TEST(TermManagerFp, TermsAndTypeErrors)
{
    TermManager m;
    const Term_ *rm = m.make_fprounding_even();
    const Term_ *fa = m.make_constant(m.make_symbol("a", m.get_fp_type(8, 23)));
    const Term_ *fb = m.make_constant(m.make_symbol("b", m.get_fp_type(11, 52)));
    const Term_ *bv = m.make_constant(m.make_symbol("v", m.get_bv_type(32)));
    const Term_ *bv31 = m.make_constant(m.make_symbol("w", m.get_bv_type(31)));
    EXPECT_EQ("type error. term v is not a FP", message_of([&] { m.make_fp_add(rm, bv, bv); }));
    // The formats of fa and fb differ. The check asks that some exception is raised and leaves its
    // wording open.
    EXPECT_NE("<no exception>", message_of([&] { m.make_fp_add(rm, fa, fb); }));
    const Term_ *tosbv = m.make_fp_to_sbv(32, rm, fa);
    EXPECT_EQ(m.get_bv_type(32), tosbv->symbol->get_output_type());
    EXPECT_STREQ("`fptosbv__8_23_32`", tosbv->symbol->name);
    // The pattern must be exactly 1 + 8 + 23 = 32 bits wide, so 31 is refused although the
    // argument is a bit-vector.
    EXPECT_EQ("type error. term w is not of the correct BV type", message_of([&] { m.make_fp_from_ieeebv(8, 23, bv31); }));
    EXPECT_EQ(m.get_fp_type(8, 23), m.make_fp_from_ieeebv(8, 23, bv)->symbol->get_output_type());
    // The width is derived from the operand's format: 1 + 11 + 52 = 64.
    EXPECT_EQ(m.get_bv_type(64), m.make_fp_as_ieeebv(fb)->symbol->get_output_type());
    EXPECT_EQ("type error. term a is not a BV", message_of([&] { m.make_fp_from_sbv(8, 23, rm, fa); }));
    // A rounding mode may be a free constant in an operator application. Numeral conversion,
    // tested further below, needs a concrete one because it has to compute the rounded bits.
    const Term_ *rmv = m.make_constant(m.make_symbol("m", m.fprounding_type));
    EXPECT_EQ(m.get_fp_type(8, 23), m.make_fp_sqrt(rmv, fa)->symbol->get_output_type());
    EXPECT_EQ(m.bool_type, m.make_fp_isnan(fa)->symbol->get_output_type());
}

TEST(TermManagerFp, Numerals)
{
    TermManager m;
    auto name = [](const Term_ *t) { return std::string(t->symbol->name); };
    // A numeral is named after its bit pattern read as an unsigned number. The one NaN used per
    // format has sign 1, an all-ones exponent and mantissa 1, which is one above the pattern of
    // minus infinity, 4286578688.
    EXPECT_EQ("4286578689_8_23", name(m.make_fp_nan(8, 23)));
    // Other NaN patterns are mapped to that same term, here a positive one and the pattern of all
    // ones. Without this, equal NaN values would be different terms.
    EXPECT_EQ(m.make_fp_nan(8, 23), m.make_fp_bits_number(QNumber(2143289344L), 8, 23));
    EXPECT_EQ(m.make_fp_nan(8, 23), m.make_fp_bits_number(QNumber(4294967295L), 8, 23));
    EXPECT_EQ("2139095040_8_23", name(m.make_fp_plus_inf(8, 23)));
    EXPECT_EQ("4286578688_8_23", name(m.make_fp_minus_inf(8, 23)));
    // Plus and minus zero compare equal as floating-point numbers but have different patterns (0
    // and 2 to the power 31), so they must stay different terms.
    EXPECT_NE(m.make_fp_bits_number(QNumber(0L), 8, 23), m.make_fp_bits_number(QNumber(2147483648L), 8, 23));
    EXPECT_EQ("the number 4294967296 doesn't fit in 32 bits",
              message_of([&] { m.make_fp_bits_number(QNumber(4294967296L), 8, 23); }));
    EXPECT_EQ("can't make a FP number from a negative number: -1",
              message_of([&] { m.make_fp_bits_number(QNumber(-1L), 8, 23); }));
    EXPECT_EQ("can't make a FP number from a fractional number: 1/2",
              message_of([&] { m.make_fp_bits_number(QNumber(1, 2), 8, 23); }));
    QNumber v;
    EXPECT_TRUE(m.is_number(m.make_fp_plus_inf(8, 23)->symbol, &v));
    EXPECT_EQ(QNumber(2139095040L), v);
    // 1/3 has no exact binary form. Rounding towards zero gives the value just below it and
    // rounding up the value just above, and for positive numbers neighbours differ by 1 in their
    // bit pattern.
    const Term_ *third_z = m.make_fp_rat_number(QNumber(1, 3), 8, 23, m.make_fprounding_zero());
    const Term_ *third_p = m.make_fp_rat_number(QNumber(1, 3), 8, 23, m.make_fprounding_plus_inf());
    QNumber bz, bp;
    m.is_number(third_z->symbol, &bz);
    m.is_number(third_p->symbol, &bp);
    EXPECT_EQ(bz + 1L, bp);
    const Term_ *rmv = m.make_constant(m.make_symbol("m", m.fprounding_type));
    EXPECT_EQ("unsupported rounding mode: m", message_of([&] { m.make_fp_rat_number(QNumber(1L), 8, 23, rmv); }));
    // With type checking off the NaN mapping is skipped and the given pattern is kept as it is.
    m.typecheck_enabled = false;
    EXPECT_EQ("2143289344_8_23", name(m.make_fp_bits_number(QNumber(2143289344L), 8, 23)));
    m.typecheck_enabled = true;
    m.make_symbol("0_3_4", m.int_type);
    EXPECT_EQ("a symbol for 0_3_4 already exists, but it has the wrong type: Int",
              message_of([&] { m.make_fp_bits_number(QNumber(0L), 3, 4); }));
    // This symbol has the right type but was declared as an ordinary constant. Returning it would
    // make a free constant stand for the number 1, so the maker refuses.
    m.make_symbol("1_3_4", m.get_fp_type(3, 4));
    EXPECT_EQ("a symbol for 1_3_4 already exists, but it is not a number",
              message_of([&] { m.make_fp_bits_number(QNumber(1L), 3, 4); }));
}

TEST(TermManagerFp, CopyingKeepsFormatsAndOperators)
{
    TermManager src, dst;
    const Term_ *rm = src.make_fprounding_zero();
    const Term_ *a = src.make_constant(src.make_symbol("a", src.get_fp_type(3, 4)));
    const Term_ *one = src.make_fp_rat_number(QNumber(1L), 3, 4, src.make_fprounding_even());
    // Nested so that the copy meets several widths: the sum has format 3, 4, the cast takes it to
    // 4, 3, and the result is a 6-bit vector.
    const Term_ *t = src.make_fp_to_ubv(6, rm, src.make_fp_cast(4, 3, rm, src.make_fp_add(rm, a, one)));
    const Term_ *c = dst.copy_term(&src, t);
    size_t e = 0, m = 0, w = 0;
    ASSERT_TRUE(dst.is_fp_to_ubv(c->symbol, &e, &m, &w));
    EXPECT_EQ((std::vector<size_t>{4, 3, 6}), (std::vector<size_t>{e, m, w}));
    // Child 0 of these operators is the rounding mode, so child 1 of the conversion is the cast
    // and child 1 of the cast is the sum. In the sum, child 2 is the numeral one.
    const Term_ *add = c->children[1]->children[1];
    EXPECT_TRUE(dst.is_fp_add(add->symbol, &e, &m));
    QNumber v;
    // The copy must arrive as a numeral with its value and format known to dst, not as a plain
    // symbol with the same name.
    EXPECT_TRUE(dst.is_number(add->children[2]->symbol, &v));
    EXPECT_TRUE(dst.is_fp_type(add->children[2]->symbol->type, &e, &m));
    EXPECT_EQ(3u, e);
    EXPECT_EQ(t->to_str(), c->to_str());
}
