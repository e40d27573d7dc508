// Garbage collection: what no root reaches is freed and every cache forgets
// it; what a root reaches keeps its identity; a second run frees nothing.
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

using namespace trux;

TEST(TermManagerGc, FreesUnreachableKeepsReachable)
{
    TermManager m;
    uint64_t base_terms = m.bank->size();
    size_t base_types = 0;
    {
        TermManager fresh;
        fresh.gc({}, {}, {});
        base_types = fresh.universe->size();
    }
    const Type *bv8 = m.get_bv_type(8);
    const Term_ *x = m.make_constant(m.make_symbol("x", bv8));
    const Term_ *y = m.make_constant(m.make_symbol("y", bv8));
    const Term_ *keep = m.make_bv_add(x, m.make_bv_number(3, 8));
    const Term_ *drop = m.make_bv_mul(y, m.make_bv_number(5, 8));
    const Term_ *fp = m.make_fp_add(m.make_fprounding_even(), m.make_fp_plus_inf(3, 4), m.make_fp_nan(3, 4));
    const Term_ *five = m.make_number(5);
    (void)drop;
    (void)fp;
    const Symbol *mul8 = m.bv_mul_symbols.find(8)->second;
    ASSERT_TRUE(m.is_bv_mul(mul8));

    m.gc({keep, five}, {}, {});
    // keep, x, 3, five, true, false remain.
    EXPECT_EQ(base_terms + 4, m.bank->size());
    EXPECT_TRUE(m.signature->get_symbol("x"));
    EXPECT_FALSE(m.signature->get_symbol("y"));
    EXPECT_TRUE(m.bv_mul_symbols.empty());
    EXPECT_TRUE(m.bv_mul_widths.empty());
    EXPECT_TRUE(m.fp_add_symbols.empty());
    EXPECT_TRUE(m.fp_index_types.empty());
    EXPECT_TRUE(m.number_terms.empty());
    // Reachable terms keep their identity; makers find them again.
    EXPECT_EQ(keep, m.make_bv_add(x, m.make_bv_number(3, 8)));
    EXPECT_EQ(five, m.make_number(5));
    // An operator whose symbol was freed is made again on first use.
    const Term_ *again = m.make_bv_mul(x, x);
    EXPECT_TRUE(m.is_bv_mul(again->symbol));

    uint64_t before = m.bank->size();
    m.gc({keep, five, again}, {}, {});
    EXPECT_EQ(before, m.bank->size());
    m.gc({keep, five, again}, {}, {});
    EXPECT_EQ(before, m.bank->size());

    // A root symbol keeps itself and its type, not the terms built on it.
    const Symbol *rooted = m.make_symbol("r", m.get_bv_type(16));
    m.make_bv_not(m.make_constant(rooted));
    m.gc({}, {rooted}, {});
    EXPECT_EQ(base_terms, m.bank->size());
    EXPECT_EQ(rooted, m.signature->get_symbol("r"));
    EXPECT_EQ(rooted->type, m.get_bv_type(16));
    EXPECT_FALSE(m.signature->get_symbol("x"));
    // No roots: only the standard signature and true/false stay.
    m.gc({}, {}, {});
    EXPECT_EQ(base_types, m.universe->size());
    EXPECT_EQ(26u, m.signature->size());
    EXPECT_TRUE(m.bv_index_types.empty());
    // Everything still works afterwards.
    const Term_ *z = m.make_constant(m.make_symbol("z", m.get_fp_type(8, 23)));
    EXPECT_TRUE(m.is_fp_neg(m.make_fp_neg(z)->symbol));
}

TEST(TermManagerGc, KeepsEveryComponentOfADeeplyNestedType)
{
    // A million nested array types under one root symbol: keeping its type
    // keeps every level, deeper than a recursive walk's call stack reaches.
    TermManager m;
    m.gc({}, {}, {});
    size_t base_types = m.universe->size();
    const Type *t = m.int_type;
    for (int i = 0; i < 1000000; ++i) {
        t = m.get_array_type(m.int_type, t);
    }
    const Symbol *a = m.make_symbol("a", t);
    m.gc({}, {a}, {});
    EXPECT_EQ(base_types + 1000000, m.universe->size());
    EXPECT_EQ(a->type, t);
    m.gc({}, {}, {});
    EXPECT_EQ(base_types, m.universe->size());
}

TEST(TermManagerGc, EnumeratedTypeKeepsOnlyItsSurvivingValues)
{
    // The type survives through the value a root term holds; the other two
    // values are freed, and the type's entry must not name them afterwards.
    TermManager m;
    const Type *colour = m.get_enum_type("colour", {"red", "green", "blue"});
    const Term_ *red = m.make_constant(m.signature->get_symbol("red"));
    m.make_constant(m.signature->get_symbol("green"));
    m.gc({red}, {}, {});
    TermManager::SymbolSet values;
    ASSERT_TRUE(m.is_enum_type(colour, &values));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(red->symbol, *values.begin());
    EXPECT_TRUE(m.is_enum_value(red->symbol));
    EXPECT_FALSE(m.signature->get_symbol("green"));
    EXPECT_FALSE(m.signature->get_symbol("blue"));
}
