// The canonical interface equality: trivial cases settled, one argument
// order for both orders of a pair, and the term manager's simplifier and
// flag restored afterwards, also when building the equality fails.
#include "smt/theory/iesimplifier.h"

#include <gtest/gtest.h>

namespace trux {
namespace {

TEST(InterfaceEquality, TrivialCasesAndArgumentOrder)
{
    TermManager m;
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *a = m.make_constant(m.make_symbol("a", m.int_type));
    const Term_ *b = m.make_constant(m.make_symbol("b", m.int_type));
    const Term_ *five = m.make_number(5);

    EXPECT_EQ(make_interface_equality(&m, x, x), m.true_term);
    EXPECT_EQ(make_interface_equality(&m, m.make_number(2), m.make_number(3)), m.false_term);
    EXPECT_EQ(make_interface_equality(&m, m.make_number(QNumber(4, 2)), m.make_number(2)), m.true_term);

    // A numeral goes after an uninterpreted term, whatever the ids.
    const Term_ *e = make_interface_equality(&m, five, x);
    ASSERT_EQ(e->arity(), 2u);
    EXPECT_EQ(e->children[0], x);
    EXPECT_EQ(e->children[1], five);
    EXPECT_EQ(make_interface_equality(&m, x, five), e);

    // Otherwise the older term (smaller id) first.
    const Term_ *ab = make_interface_equality(&m, b, a);
    EXPECT_EQ(ab, make_interface_equality(&m, a, b));
    EXPECT_EQ(ab->children[0], a->id < b->id ? a : b);

    // An interpreted non-numeral with a numeral: by id as well, and no
    // normalisation of the sum.
    const Term_ *sum = m.make_plus(x, m.make_number(1));
    const Term_ *seven = m.make_number(7);
    const Term_ *s = make_interface_equality(&m, seven, sum);
    EXPECT_EQ(s, make_interface_equality(&m, sum, seven));
    EXPECT_EQ(s->children[0], sum->id < seven->id ? sum : seven);
    EXPECT_TRUE(m.is_equality(s->symbol));
}

TEST(InterfaceEquality, RestoresTheSimplifierAlsoOnError)
{
    TermManager m;
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    TermSimplifier *before = m.simplifier;
    for (bool flag : {false, true}) {
        m.simplification_enabled = flag;
        make_interface_equality(&m, x, m.make_number(1));
        EXPECT_EQ(m.simplifier, before);
        EXPECT_EQ(m.simplification_enabled, flag);
        // An ill-typed pair: make_equal throws, the state comes back.
        EXPECT_ANY_THROW(make_interface_equality(&m, x, p));
        EXPECT_EQ(m.simplifier, before);
        EXPECT_EQ(m.simplification_enabled, flag);
    }
}

} // namespace
} // namespace trux
