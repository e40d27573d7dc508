/*
 * Prints terms, literals and containers and compares the exact text. Stream wrappers pair a
 * manager with the object to print and give SMT-LIB 2 text, while to_shallow_str_literal gives a
 * shorter form with internal symbol names that cuts some arguments to an underscore. Where the
 * output holds a term id, the expected string is built from that id, so the tests do not depend on
 * how many terms were made before.
 */
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace trux;

namespace {

template <class W>
std::string text(const W &w)
{
    std::ostringstream out;
    out << w;
    return out.str();
}

// The order of the members matters: S is read by a, pred and g, and tm by them all.
struct TermPrintTest : ::testing::Test {
    TermManager tm;
    const Type *S = tm.get_simple_type("S");
    const Term_ *var(const char *name, const Type *t) { return tm.make_constant(tm.make_symbol(name, t)); }
    const Term_ *x = var("x", tm.int_type);
    const Term_ *y = var("y", tm.int_type);
    const Term_ *r = var("r", tm.real_type);
    const Term_ *p = var("p", tm.bool_type);
    const Term_ *a = var("a", S);
    const Symbol *pred = tm.make_symbol("P", tm.get_function_type({S, S}, tm.bool_type));
    const Symbol *g = tm.make_symbol("g", tm.get_function_type({S}, S));
    std::string out(const Term_ *t) { return text(outterm{&tm, t}); }
};

TEST_F(TermPrintTest, TermsAsSmtLib2)
{
    // xy and pa are each used twice inside one term below, to compare a shared sum with a shared
    // Boolean term.
    const Term_ *xy = tm.make_plus(x, y);
    const Term_ *pa = tm.make_uninterpreted_function(pred, {a, a});
    const Term_ *v = tm.make_named_variable("v", tm.int_type);
    struct Case {
        const Term_ *term;
        const char *expected;
    } cases[] = {
        {nullptr, "<NULL>"},
        {tm.true_term, "true"},
        {tm.make_number(5), "5"},
        {tm.make_number(-5), "(- 5)"},
        {tm.make_number(QNumber(-1L, 2L)), "(- (/ 1 2))"},
        {tm.make_not(p), "(not p)"},
        {tm.make_and(p, tm.make_iff(p, p)), "(and p (= p p))"},
        {tm.make_leq(x, y), "(<= x y)"},
        {tm.make_leq(x, r), "(<= (to_real x) r)"},
        {tm.make_equal(a, a), "(= a a)"},
        {tm.make_term_ite(p, x, y), "(ite p x y)"},
        {tm.make_floor(r), "(to_int r)"},
        {tm.make_int_modular_congruence(QNumber(3L), x, y), "((_ divisible 3) (- x y))"},
        {tm.make_forall(v, tm.make_leq(v, x)), "(forall ((v Int)) (<= v x))"},
        // A shared Boolean subterm is bound once; a sum seen twice is not.
        {tm.make_and(pa, tm.make_or(pa, p)), "(let ((.def_X (P a a))) (and .def_X (or .def_X p)))"},
        {tm.make_times(xy, xy), "(* (+ x y) (+ x y))"},
        {tm.make_uninterpreted_function(g, {tm.make_uninterpreted_function(g, {a})}), "(g (g a))"},
    };
    for (const Case &c : cases) {
        std::string want = c.expected;
        // Puts the id of pa in place of X, so with id 12 .def_X reads .def_12. Digits cannot form
        // another _X, so each turn removes one and the loop ends.
        for (size_t at; (at = want.find("_X")) != std::string::npos;) {
            want.replace(at + 1, 1, std::to_string(pa->id));
        }
        EXPECT_EQ(out(c.term), want);
    }
    // For a sum of two constants the shallow wrapper has nothing to cut.
    EXPECT_EQ(text(outshallowterm{&tm, xy}), out(xy));
}

TEST_F(TermPrintTest, Containers)
{
    std::vector<const Term_ *> none;
    std::vector<const Term_ *> two{x, nullptr};
    EXPECT_EQ(text(outtermlist{&tm, &none}), "[ ]");
    EXPECT_EQ(text(outtermlist{&tm, &two}), "[ x <NULL> ]");
    std::vector<TheoryLit> nolits;
    // The flag true makes the literal negative: it is printed as the atom inside (not ...).
    std::vector<TheoryLit> lits{TheoryLit(p, false), TheoryLit(tm.make_leq(x, y), true)};
    EXPECT_EQ(text(outtlitlist{&tm, &nolits}), "[ ]");
    // A literal's atom is written in SMT-LIB 2, not in the internal text.
    EXPECT_EQ(text(outtlit{&tm, lits[1]}), "(not (<= x y))");
    EXPECT_EQ(text(outtlitlist{&tm, &lits}), "[ p (not (<= x y)) ]");
    hsh::HashSet<const Term_ *> set;
    EXPECT_EQ(text(outtermset{&tm, &set}), "{ }");
    // One entry is enough for the format and keeps the iteration order of the hash containers out
    // of the expected text.
    set.insert(p);
    EXPECT_EQ(text(outtermset{&tm, &set}), "{ p }");
    hsh::HashMap<const Term_ *, const Term_ *> map;
    EXPECT_EQ(text(outtermmap{&tm, &map}), "{ }");
    map[x] = y;
    EXPECT_EQ(text(outtermmap{&tm, &map}), "{ (x, y) }");
}

TEST_F(TermPrintTest, ShallowLiteral)
{
    const Term_ *pa = tm.make_uninterpreted_function(pred, {a, a});
    EXPECT_EQ(tm.to_shallow_str_literal(x), x->to_str());
    EXPECT_EQ(tm.to_shallow_str_literal(tm.make_and(p, pa)), "(`and` _ _)");
    // The atom under a negation is written out, whereas the arguments of and are cut to
    // underscores, even the constant p.
    EXPECT_EQ(tm.to_shallow_str_literal(tm.make_not(pa)), "(`not` (P a a))");
    const Term_ *ite = tm.make_term_ite(p, x, y);
    EXPECT_EQ(tm.to_shallow_str_literal(tm.make_leq(ite, y)),
              "(`<=_int` (`ite_int`<" + std::to_string(ite->id) + "> _ _ _) y)");
    // Twelve nested applications: cut at depth 10.
    const Term_ *t = a;
    for (int k = 0; k < 12; ++k) t = tm.make_uninterpreted_function(g, {t});
    std::string want;
    // Ten applications open here and the eleventh is written as (g _), whose underscore stands for
    // the twelfth with a inside it. Ten parentheses then close the outer ones.
    for (int k = 0; k < 10; ++k) want += "(g ";
    want += "(g _)";
    want += std::string(10, ')');
    EXPECT_EQ(tm.to_shallow_str_literal(t), want);
}

TEST_F(TermPrintTest, DebugLookupById)
{
    EXPECT_EQ(tm.debug_get_term(x->id), x);
    EXPECT_EQ(tm.debug_get_term(tm.make_plus(x, y)->id)->symbol, tm.plus_int_symbol);
    // An id that no term has gives null and not an error; the few terms made here stay far below
    // this number.
    EXPECT_EQ(tm.debug_get_term(999999), nullptr);
}

} // namespace
