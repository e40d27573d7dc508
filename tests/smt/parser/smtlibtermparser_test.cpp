// The SMT-LIB term builder on its own: the two vocabularies of interpreted
// symbols, numerals in every base, bound variables and fresh parameters.
#include "smt/parser/smtlibtermparser.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace trux {
namespace {

std::string error_of(const std::function<void()> &f)
{
    try {
        f();
    } catch (std::exception &e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SmtLibTermParser, Vocabularies)
{
    TermManager mgr;
    SmtLibTermParser v1(&mgr, true), v2(&mgr, false);
    EXPECT_EQ(v1.num_handlers(), 71u);
    EXPECT_EQ(v2.num_handlers(), 108u);
    for (const char *n : {"implies", "iff", "if_then_else", "IsInt"}) {
        EXPECT_TRUE(v1.is_builtin(n)) << n;
        EXPECT_FALSE(v2.is_builtin(n)) << n;
    }
    for (const char *n : {"=>", "abs", "div", "mod", "const", "to_bv", "ubv_to_int", "sbv_to_int", "fp.add"}) {
        EXPECT_FALSE(v1.is_builtin(n)) << n;
        EXPECT_TRUE(v2.is_builtin(n)) << n;
    }
    // The constants: bit0 and bit1 in one mode, pi and the rounding modes in
    // the other.
    EXPECT_EQ(v1.get_binding("bit1"), mgr.make_bv_number(1, 1));
    EXPECT_EQ(v1.get_binding("pi"), nullptr);
    EXPECT_EQ(v2.get_binding("bit0"), nullptr);
    EXPECT_EQ(v2.get_binding("RTZ"), mgr.make_fprounding_zero());
    EXPECT_EQ(v2.get_binding("RNA"), nullptr);
}

// Indexed forms reached through make_term: a fractional index is named by
// its position counted from 0 and written as a fraction; divisibility
// takes its index as the modulus.
TEST(SmtLibTermParser, IndicesOfIndexedSymbols)
{
    TermManager mgr;
    SmtLibTermParser v2(&mgr, false);
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", mgr.get_bv_type(16)));
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    try {
        v2.make_term("extract", nullptr, {QNumber(15L) / QNumber(2L), QNumber(0L)}, {a});
        ADD_FAILURE() << "a fractional index was taken";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "ERROR: 0-th index value of extract must be a native integer (15/2 given)");
    }
    EXPECT_EQ(v2.make_term("divisible", nullptr, {QNumber(3L)}, {x}),
              mgr.make_int_modular_congruence(QNumber(3L), x, mgr.make_number(0)));
}

// Negative indices, which only a caller of make_term can give: an
// extraction gets the term manager's own refusal of its range; an extension
// count is refused before it wraps around the width.
TEST(SmtLibTermParser, NegativeIndices)
{
    TermManager mgr;
    SmtLibTermParser v2(&mgr, false);
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", mgr.get_bv_type(16)));
    EXPECT_EQ(error_of([&] { v2.make_term("extract", nullptr, {QNumber(-1L), QNumber(0L)}, {a}); }),
              "range too large in bv extraction. arg has width 16, but range is [18446744073709551615:0]");
    EXPECT_EQ(error_of([&] { v2.make_term("extract", nullptr, {QNumber(3L), QNumber(-1L)}, {a}); }),
              "bv extraction of an empty range: [3:18446744073709551615]");
    EXPECT_EQ(error_of([&] { v2.make_term("zero_extend", nullptr, {QNumber(-1L)}, {a}); }),
              "ERROR: 0-th index value of zero_extend must not be negative");
}

TEST(SmtLibTermParser, NumbersScopesAndVariables)
{
    TermManager mgr;
    SmtLibTermParser b(&mgr, false);
    EXPECT_EQ(b.make_number_term("1F", 8, 16), mgr.make_bv_number(31, 8));
    EXPECT_EQ(b.make_number_term("", 4, 2), mgr.make_bv_number(0, 4));
    EXPECT_EQ(b.make_number_term("2.0", 10), mgr.make_number(2));
    EXPECT_EQ(error_of([&] { b.make_number_term("1G", 8, 16); }), "bad value for number in base 16: 1G");
    EXPECT_EQ(error_of([&] { b.make_number_term("12", 8, 2); }), "bad value for number in base 2: 12");
    EXPECT_EQ(error_of([&] { b.make_number_term("7", 8, 8); }), "unsupported base for number: 8");
    EXPECT_EQ(error_of([&] { b.make_number_term("7", 16); }), "only base-10 numbers implemented");

    EXPECT_EQ(error_of([&] { b.define_let_binding("x", mgr.make_number(1), false); }), "parse error");
    EXPECT_EQ(error_of([&] { b.undefine_binding("nothing"); }), "symbol `nothing' is not defined");

    // Popping more bound variables than stacked removes nothing.
    const Term_ *v = b.make_named_variable("v", mgr.int_type);
    b.push_bound_variable("v", v);
    b.push_bound_variable("w", v);
    b.pop_bound_variables(0);
    EXPECT_EQ(error_of([&] { b.pop_bound_variables(3); }), "pop_bound_variables: not enough variables to pop");
    EXPECT_EQ(b.get_bound_variable("v"), v);
    // A bound variable is returned unchanged whatever the sort or arguments.
    EXPECT_EQ(b.make_term("v", mgr.bool_type, {}, {mgr.make_number(1)}), v);
    b.pop_bound_variables(2);

    // Parameters of two definitions of the same sorts share their variables;
    // a let bound to a fresh variable keeps it.
    b.push_let_namespace(true);
    const Term_ *p = b.make_fresh_variable(mgr.int_type);
    b.define_let_binding("a", p, true);
    b.pop_let_namespace(true);
    EXPECT_EQ(b.make_fresh_variable(mgr.int_type), p);
    b.push_let_namespace(false);
    b.define_let_binding("a", p, false);
    b.pop_let_namespace(false);
    EXPECT_NE(b.make_fresh_variable(mgr.int_type), p);
}

} // namespace
} // namespace trux
