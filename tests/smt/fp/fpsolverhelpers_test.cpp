// The term classification shared by the FP engines (which atoms the theory
// takes, which terms it leaves to other theories, which terms are leaves)
// and the evaluation of an FP term over IEEE values of its leaves.
#include "smt/fp/fpsolverhelpers.h"

#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <memory>

namespace trux {
namespace {

// A term manager with the make-time simplifier installed and switched off.
struct Terms {
    // Declared first because members are initialised in declaration order: install() and the
    // initialisers of the types and terms below all use the manager.
    TermManager mgr;
    // Runs install() before the types and terms below are made, so the fixture's own terms are
    // built with simplification already off.
    std::unique_ptr<StdTermSimplifier> simp = install();
    const Type *fp = mgr.get_fp_type(3, 3);
    const Type *rm = mgr.fprounding_type;
    const Type *bv = mgr.get_bv_type(4);
    const Term_ *x = var("x", fp), *y = var("y", fp);
    const Term_ *r1 = var("r1", rm), *r2 = var("r2", rm);
    const Term_ *b1 = var("b1", bv), *b2 = var("b2", bv);
    const Term_ *rne = mgr.make_fprounding_even();

    // The manager holds only a raw pointer to the simplifier. Members are destroyed in reverse
    // order, so simp goes before mgr; clearing the pointer here keeps the manager from holding a
    // dangling one while it is torn down.
    ~Terms() { mgr.simplifier = nullptr; }
    std::unique_ptr<StdTermSimplifier> install()
    {
        auto s = std::make_unique<StdTermSimplifier>(&mgr);
        mgr.simplifier = s.get();
        mgr.simplification_enabled = false;
        return s;
    }
    const Term_ *var(const char *n, const Type *t) { return mgr.make_constant(mgr.make_symbol(n, t)); }
    // Builds an application of a one-argument uninterpreted function. The parameter type is read
    // from the output type of the argument's symbol, so callers give only the result type.
    const Term_ *apply(const char *f, const Term_ *arg, const Type *result)
    {
        const Type *ft = mgr.get_function_type({arg->symbol->get_output_type()}, result);
        return mgr.make_term(mgr.make_symbol(f, ft), {arg});
    }
    // A (3, 3) value from its 7-bit pattern.
    static IEEEFloat value(long bits) { return IEEEFloat::from_bits(QNumber(bits), IEEEFloat::format(3, 3)); }
    // The term counterpart of value(): the same pattern gives the IEEE value to store in a map and
    // the numeral expected back. The tests compare these terms by pointer, so they rely on the
    // manager returning one shared term for equal numerals.
    const Term_ *numeral(long bits) { return mgr.make_fp_bits_number(QNumber(bits), 3, 3); }
};

// Patterns of format (3, 3): bias 3, so 1.0 is 0_011_000, 2.0 0_100_000,
// 3.0 0_100_100, 5.0 0_101_010.
constexpr long kOne = 0x18, kTwo = 0x20, kThree = 0x24, kFive = 0x2A, kPlusZero = 0x00, kMinusZero = 0x40;

// The three equalities all come from make_equal and differ only in operand type, so the symbol
// alone cannot decide the answer: floats and rounding modes are handled, bit-vectors are not.
TEST(FpSolverHelpers, AtomsOfTheFpTheory)
{
    Terms g;
    TermManager &m = g.mgr;
    struct Case {
        const char *what;
        const Term_ *atom;
        bool handled;
    } cases[] = {
        {"fp.eq", m.make_fp_equal(g.x, g.y), true},
        {"fp.lt", m.make_fp_lt(g.x, g.y), true},
        {"fp.leq", m.make_fp_le(g.x, g.y), true},
        {"fp.isNaN", m.make_fp_isnan(g.x), true},
        {"fp.isPositive", m.make_fp_ispos(g.x), true},
        {"= of floats", m.make_equal(g.x, g.y), true},
        {"= of rounding modes", m.make_equal(g.r1, g.r2), true},
        {"= of bit-vectors", m.make_equal(g.b1, g.b2), false},
        {"bvult", m.make_bv_ult(g.b1, g.b2), false},
        {"Boolean constant", g.var("p", m.bool_type), false},
    };
    for (const Case &c : cases) EXPECT_EQ(c.handled, fp::should_handle(&m, c.atom)) << c.what;
}

// The two predicates are independent, and the table holds all four combinations: fp.to_ubv is
// alien only, an FP constant terminal only, an uninterpreted function with an FP result both, and
// fp.add neither.
TEST(FpSolverHelpers, AlienAndTerminalTerms)
{
    Terms g;
    TermManager &m = g.mgr;
    const Term_ *uf_fp = g.apply("f", g.x, g.fp);
    const Term_ *uf_rm = g.apply("g", g.x, g.rm);
    const Term_ *arr = g.var("a", m.get_array_type(g.bv, g.fp));
    const Term_ *read = m.make_array_read(arr, g.b1);
    // Takes a bit-vector argument yet is expected not to be alien, whereas the conversions in the
    // other direction, fp.to_ubv and fp.to_sbv, are.
    const Term_ *from_sbv = m.make_fp_from_sbv(3, 3, g.rne, g.b1);
    const Term_ *ite = m.make_term_ite(g.var("p", m.bool_type), g.x, g.y);
    struct Case {
        const char *what;
        const Term_ *t;
        bool alien, terminal;
    } cases[] = {
        {"fp.to_ubv", m.make_fp_to_ubv(4, g.rne, g.x), true, false},
        {"fp.to_sbv", m.make_fp_to_sbv(4, g.rne, g.x), true, false},
        {"fp.add", m.make_fp_add(g.rne, g.x, g.y), false, false},
        {"fp.neg", m.make_fp_neg(g.x), false, false},
        {"to_fp of a signed bit-vector", from_sbv, false, true},
        {"FP constant", g.x, false, true},
        {"FP numeral", g.numeral(kOne), false, true},
        {"term if-then-else", ite, false, true},
        {"uninterpreted function with an FP result", uf_fp, true, true},
        {"array read with an FP result", read, true, true},
        {"rounding-mode constant", g.rne, false, true},
        {"rounding-mode variable", g.r1, false, true},
        {"uninterpreted function with a rounding-mode result", uf_rm, true, true},
        {"bit-vector constant", g.b1, true, true},
        {"= of floats", m.make_equal(g.x, g.y), false, false},
        // Either side alien makes the equality alien.
        {"= with an alien left side", m.make_equal(uf_fp, g.y), true, false},
        {"= with an alien right side", m.make_equal(g.y, uf_fp), true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.alien, fp::is_alien(&m, c.t)) << c.what;
        EXPECT_EQ(c.terminal, fp::is_terminal(&m, c.t)) << c.what;
    }
    // is_terminal accepts rounding-mode constants and variables alike; this predicate tells them
    // apart, accepting the four constants tried here and rejecting the variable r1.
    EXPECT_TRUE(fp::is_concrete_rounding(&m, m.make_fprounding_even()));
    EXPECT_TRUE(fp::is_concrete_rounding(&m, m.make_fprounding_zero()));
    EXPECT_TRUE(fp::is_concrete_rounding(&m, m.make_fprounding_plus_inf()));
    EXPECT_TRUE(fp::is_concrete_rounding(&m, m.make_fprounding_minus_inf()));
    EXPECT_FALSE(fp::is_concrete_rounding(&m, g.r1));
}

TEST(FpSolverHelpers, EvaluationFoldsOverTheValuesOfTheLeaves)
{
    // Both settings must give the same results: folding has to happen even when the manager's
    // simplification is off, and the setting must read the same afterwards.
    for (bool simplify : {false, true}) {
        SCOPED_TRACE(simplify);
        Terms g;
        TermManager &m = g.mgr;
        m.simplification_enabled = simplify;
        const Term_ *sum = m.make_fp_add(g.rne, g.x, g.y);
        hsh::HashMap<const Term_ *, IEEEFloat> values;
        values[g.x] = Terms::value(kOne);
        values[g.y] = Terms::value(kTwo);
        // 1.0 + 2.0 = 3.0 is exact in this format, so patterns 0x18 and 0x20 give 0x24 without any
        // rounding.
        EXPECT_EQ(g.numeral(kThree), fp::evaluate_with_model(&m, values, sum));
        EXPECT_EQ(simplify, m.simplification_enabled);

        // A leaf without a value, a rounding-mode variable: no value.
        EXPECT_EQ(nullptr, fp::evaluate_with_model(&m, values, m.make_fp_add(g.r1, g.x, g.y)));
        EXPECT_EQ(nullptr, fp::evaluate_with_model(&m, values, m.make_fp_add(g.rne, g.x, g.var("z", g.fp))));
        hsh::HashMap<const Term_ *, IEEEFloat> only_x;
        only_x[g.x] = Terms::value(kOne);
        EXPECT_EQ(nullptr, fp::evaluate_with_model(&m, only_x, sum));
        // Checked again because the calls since the last check returned null: the setting must
        // also survive evaluations that end without a value.
        EXPECT_EQ(simplify, m.simplification_enabled);

        // A valued application is replaced as a whole: its unvalued
        // arguments are not visited.
        hsh::HashMap<const Term_ *, IEEEFloat> whole;
        // 5.0 deliberately differs from the 3.0 that x + y gave above, so the result shows which
        // value was used.
        whole[sum] = Terms::value(kFive);
        // 0x40 is the sign bit of the 7-bit pattern: 0x2A | 0x40 = 0x6A, or 1_101_010, which is
        // -5.0.
        EXPECT_EQ(g.numeral(kFive | 0x40), fp::evaluate_with_model(&m, whole, m.make_fp_neg(sum)));

        // Atoms fold to the Boolean constants.
        EXPECT_EQ(m.true_term, fp::evaluate_with_model(&m, values, m.make_fp_lt(g.x, g.y)));
    }
}

// The values are those of the simplifier's folding: fp.min/fp.max of two
// zeros of opposite sign, which it leaves open, stay an application over
// the two numerals.
TEST(FpSolverHelpers, MinMaxOfOppositeZerosStayOpen)
{
    Terms g;
    TermManager &m = g.mgr;
    hsh::HashMap<const Term_ *, IEEEFloat> values;
    values[g.x] = Terms::value(kPlusZero);
    values[g.y] = Terms::value(kMinusZero);
    // Both leaves have values, so the result is a term and not null, even though it is not a
    // numeral. A caller cannot take a non-null result to be a folded value.
    const Term_ *open = fp::evaluate_with_model(&m, values, m.make_fp_min(g.x, g.y));
    // Must be an ASSERT: the lines below dereference the result, and an EXPECT would carry on with
    // a null pointer.
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(SymbolTag::FP_MIN, m.get_tag(open->symbol));
    // The operands keep their order, with x and y replaced by their numerals.
    EXPECT_EQ(g.numeral(kPlusZero), open->children[0]);
    EXPECT_EQ(g.numeral(kMinusZero), open->children[1]);
    // Zeros of one sign fold.
    values[g.y] = Terms::value(kPlusZero);
    // Overwriting y's entry leaves +0 on both sides, so there is no choice of sign left to make
    // and fp.max folds to the +0 numeral.
    EXPECT_EQ(g.numeral(kPlusZero), fp::evaluate_with_model(&m, values, m.make_fp_max(g.x, g.y)));
}

} // namespace
} // namespace trux
