// Every bit-vector operator of the term layer at widths 1 to 8, through each
// bit-blaster (direct CNF, AIG with Tseitin, AIG with cut-based CNF):
// the bits of (op x y) under fixed inputs equal the exact integer result,
// exhaustively for small widths and on random inputs above; and the
// encoding is a function (two copies of the result cannot differ).
#include "tests/smt/bv/bvblast_fixture.h"

#include "smt/utils/logger.h"

#include <functional>
#include <sstream>

namespace trux {
namespace bvtest {
namespace {

// One table row: make builds the term under test, and eval computes the same result on exact
// integers without touching the encoder. The name is used only in failure messages.
struct Op {
    const char *name;
    bool boolean;   // result is a Boolean atom
    // When set, make ignores its second operand, so the tests enumerate 2^w inputs instead of
    // 2^(2w) and hold y at 0.
    bool unary;
    // The width is passed along because some rows derive rotation amounts or extraction bounds
    // from it.
    std::function<const Term_ *(TermManager &, const Term_ *, const Term_ *, unsigned long)> make;
    // Expected value (0/1 for Boolean results) of inputs a, b at width w.
    std::function<QNumber(const QNumber &, const QNumber &, unsigned long)> eval;
};

// A zero divisor gives the all-ones quotient and leaves the dividend as remainder: at width 4, 5 /
// 0 is 15 remainder 5. The test must decide this before divmod, which is reached only with a
// non-zero divisor.
QNumber udiv(const QNumber &a, const QNumber &b, unsigned long w, bool rem)
{
    if (b.is_zero()) return rem ? a : BVNumber::pow2(w) - 1;
    QNumber q, r;
    a.divmod(b, q, r);
    return rem ? r : q;
}

// Divides the magnitudes and puts the signs back afterwards, so the quotient truncates toward zero
// and the remainder takes the dividend's sign. At width 4, a=9 is -7 and b=2: 7 / 2 is 3 remainder
// 1, which becomes -3 and -1, returned as 13 and 15.
QNumber sdiv(const QNumber &a, const QNumber &b, unsigned long w, bool rem)
{
    QNumber sa = signed_of(a, w), sb = signed_of(b, w);
    // For a zero divisor the quotient is 1 under a negative dividend and all ones (that is, -1)
    // otherwise. The remainder is a itself, already in unsigned form, so this path needs no mod2w.
    if (sb.is_zero()) return rem ? a : (sa < QNumber(0) ? QNumber(1) : BVNumber::pow2(w) - 1);
    QNumber q, r;
    abs(sa).divmod(abs(sb), q, r);
    if ((sa < QNumber(0)) != (sb < QNumber(0))) q = -q;
    if (sa < QNumber(0)) r = -r;
    // Brings negative results back into 0..2^w-1. The one overflowing quotient wraps here too: at
    // width 4, -8 / -1 is 8, which is again the pattern of -8.
    return mod2w(rem ? r : q, w);
}

// The word function and the GMP function must stand for the same operation, since bit_op receives
// both for one result.
QNumber bitop(const QNumber &a, const QNumber &b, BVNumber::WordOp wop, BVNumber::GmpOp gop)
{
    QNumber r;
    BVNumber::bit_op(a, b, wop, gop, r);
    return r;
}

// Clamps the amount to w, which bounds the loop in ashr. Nothing is lost, because after w halvings
// a w-bit signed value has already settled at 0 or -1.
QNumber shift_amount_ok(const QNumber &b, unsigned long w) { return b < QNumber(static_cast<long>(w)) ? b : QNumber(static_cast<long>(w)); }

QNumber ashr(const QNumber &a, const QNumber &b, unsigned long w)
{
    long k = 0;
    shift_amount_ok(b, w).get_long(&k);
    QNumber sa = signed_of(a, w);
    QNumber r = sa;
    // Taking the low bit away first makes the halving exact and rounds toward minus infinity, as
    // an arithmetic shift does. For -5 the low bit of its pattern is 1, so the step gives -6 / 2 =
    // -3. The bit is read through mod2w because r may be negative, and -1 maps to itself.
    for (long i = 0; i < k; ++i) r = (r - (bv::number_bit(mod2w(r, w), 0) ? QNumber(1) : QNumber(0))) / QNumber(2);
    return mod2w(r, w);
}

// Builds the result bit by bit, taking bit j from position src of the input. At width 4, a left
// rotation by 3 reads bit 1 for j=0, so 2 becomes 1.
QNumber rot(const QNumber &a, unsigned long k, unsigned long w, bool left)
{
    QNumber r(0);
    for (unsigned long j = 0; j < w; ++j) {
        // Reducing k modulo w admits amounts equal to or above the width, which the table does
        // produce at widths 1 and 2. Adding w before subtracting keeps the unsigned difference
        // from wrapping below zero.
        unsigned long src = left ? (j + w - k % w) % w : (j + k % w) % w;
        if (bv::number_bit(a, src)) r += BVNumber::pow2(j);
    }
    return r;
}

QNumber b01(bool b) { return QNumber(b ? 1 : 0); }

// bvcomp is not marked Boolean although it compares, because its result is a one-bit vector and
// must be tested as a value. The rotation rows use w/2+1 and w/3+1, so a rotation by the full
// width occurs too: both amounts are 1 at width 1.
std::vector<Op> operators()
{
    using TM = TermManager;
    using T = const Term_ *;
    using Q = const QNumber &;
    return {
        {"bvnot", false, true, [](TM &m, T x, T, unsigned long) { return m.make_bv_not(x); },
         [](Q a, Q, unsigned long w) { return BVNumber::pow2(w) - 1 - a; }},
        {"bvneg", false, true, [](TM &m, T x, T, unsigned long) { return m.make_bv_neg(x); },
         [](Q a, Q, unsigned long w) { return BVNumber::neg(w, a); }},
        {"bvand", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_and(x, y); },
         [](Q a, Q b, unsigned long) { return bitop(a, b, BVNumber::bit_and_l, mpz_and); }},
        {"bvor", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_or(x, y); },
         [](Q a, Q b, unsigned long) { return bitop(a, b, BVNumber::bit_or_l, mpz_ior); }},
        {"bvxor", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_xor(x, y); },
         [](Q a, Q b, unsigned long) { return bitop(a, b, BVNumber::bit_xor_l, mpz_xor); }},
        {"bvadd", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_add(x, y); },
         [](Q a, Q b, unsigned long w) { return mod2w(a + b, w); }},
        {"bvsub", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_sub(x, y); },
         [](Q a, Q b, unsigned long w) { return mod2w(a - b, w); }},
        {"bvmul", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_mul(x, y); },
         [](Q a, Q b, unsigned long w) { return mod2w(a * b, w); }},
        {"bvudiv", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_udiv(x, y); },
         [](Q a, Q b, unsigned long w) { return udiv(a, b, w, false); }},
        {"bvurem", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_urem(x, y); },
         [](Q a, Q b, unsigned long w) { return udiv(a, b, w, true); }},
        {"bvsdiv", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_sdiv(x, y); },
         [](Q a, Q b, unsigned long w) { return sdiv(a, b, w, false); }},
        {"bvsrem", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_srem(x, y); },
         [](Q a, Q b, unsigned long w) { return sdiv(a, b, w, true); }},
        {"bvshl", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_lshl(x, y); },
         [](Q a, Q b, unsigned long w) {
             // The amount goes in unclamped, so shifts past the width are covered: at width 4 the
             // exhaustive rounds use all amounts from 0 to 15.
             QNumber r;
             BVNumber::lshl(w, a, b, r);
             return r;
         }},
        {"bvlshr", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_lshr(x, y); },
         [](Q a, Q b, unsigned long w) {
             QNumber r;
             BVNumber::lshr(w, a, b, r);
             return r;
         }},
        {"bvashr", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_ashr(x, y); },
         [](Q a, Q b, unsigned long w) { return ashr(a, b, w); }},
        {"rotate_left", false, true,
         [](TM &m, T x, T, unsigned long w) { return m.make_bv_rotate_left(w / 2 + 1, x); },
         [](Q a, Q, unsigned long w) { return rot(a, w / 2 + 1, w, true); }},
        {"rotate_right", false, true,
         [](TM &m, T x, T, unsigned long w) { return m.make_bv_rotate_right(w / 3 + 1, x); },
         [](Q a, Q, unsigned long w) { return rot(a, w / 3 + 1, w, false); }},
        {"concat", false, false,
         [](TM &m, T x, T y, unsigned long w) { return m.make_bv_extract(w - 1, 0, m.make_bv_concat(x, y)); },
         [](Q, Q b, unsigned long) { return b; }},
        {"concat-high", false, false,
         [](TM &m, T x, T y, unsigned long w) { return m.make_bv_extract(2 * w - 1, w, m.make_bv_concat(x, y)); },
         [](Q a, Q, unsigned long) { return a; }},
        {"extract-zext", false, true,
         [](TM &m, T x, T, unsigned long w) {
             // The upper part has w - w/2 bits and the extension restores width w, so the whole
             // equals a logical right shift by w/2. At width 5, bits 4..2 are kept and two zeros
             // are added.
             return m.make_bv_zero_extend(w / 2, m.make_bv_extract(w - 1, w / 2, x));
         },
         [](Q a, Q, unsigned long w) { return BVNumber::bit_right_shift(a, w / 2); }},
        {"sext-low", false, true,
         [](TM &m, T x, T, unsigned long w) {
             // The low w bits of a sign extension are the operand itself, so the expected value is
             // a. The inner extraction spans the full width and changes nothing.
             return m.make_bv_extract(w - 1, 0, m.make_bv_sign_extend(3, m.make_bv_extract(w - 1, 0, x)));
         },
         [](Q a, Q, unsigned long) { return a; }},
        {"sext-high", false, true,
         [](TM &m, T x, T, unsigned long w) {
             // Picks out exactly the three bits the extension added. They all copy the sign bit,
             // hence 7 or 0 as the expected value.
             return m.make_bv_extract(w + 2, w, m.make_bv_sign_extend(3, x));
         },
         [](Q a, Q, unsigned long w) { return bv::number_bit(a, w - 1) ? QNumber(7) : QNumber(0); }},
        {"bvcomp", false, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_comp(x, y); },
         [](Q a, Q b, unsigned long) { return b01(a == b); }},
        {"=", true, false, [](TM &m, T x, T y, unsigned long) { return m.make_equal(x, y); },
         [](Q a, Q b, unsigned long) { return b01(a == b); }},
        {"bvult", true, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_ult(x, y); },
         [](Q a, Q b, unsigned long) { return b01(a < b); }},
        {"bvule", true, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_ule(x, y); },
         [](Q a, Q b, unsigned long) { return b01(a <= b); }},
        {"bvslt", true, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_slt(x, y); },
         [](Q a, Q b, unsigned long w) { return b01(signed_of(a, w) < signed_of(b, w)); }},
        {"bvsle", true, false, [](TM &m, T x, T y, unsigned long) { return m.make_bv_sle(x, y); },
         [](Q a, Q b, unsigned long w) { return b01(signed_of(a, w) <= signed_of(b, w)); }},
    };
}

class BvOperators : public ::testing::TestWithParam<int> {};

// Works in two passes over the table. The first compares Boolean operators with eval and proves
// the value operators single-valued; the second compares the value operators, reading their result
// from a variable z.
TEST_P(BvOperators, EveryOperatorAgreesWithExactArithmetic)
{
    int mode = GetParam();
    // The seed is fixed, so a failure can be reproduced, and differs by mode, so the bit-blasters
    // see different random inputs.
    std::mt19937_64 rng(1234 + mode);
    int checked = 0;
    for (const Op &op : operators()) {
        for (unsigned long w = 1; w <= 8; ++w) {
            TermManager mgr;
            // With simplification on, the term manager could rewrite the term before it reaches
            // the encoder, and the operator's own circuit would go untested.
            mgr.simplification_enabled = false;
            const Type *bt = mgr.get_bv_type(w);
            const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bt));
            const Term_ *y = mgr.make_constant(mgr.make_symbol("y", bt));
            const Term_ *t = op.make(mgr, x, y, w);
            Blast b(&mgr, mode);
            if (!op.boolean) {
                // The result type comes from the term, not from w, because it can differ: one bit
                // for bvcomp, three for sext-high.
                const Type *rt = t->symbol->get_output_type();
                const Term_ *z = mgr.make_constant(mgr.make_symbol("z", rt));
                b.assert_atom(mgr.make_equal(t, z));
                // Functionality: a second result variable cannot differ.
                const Term_ *z2 = mgr.make_constant(mgr.make_symbol("z2", rt));
                b.assert_atom(mgr.make_equal(t, z2));
                // Asserted with polarity false, so z and z2 must differ. No input is fixed here,
                // so the unsatisfiable answer covers every x and y at once.
                b.assert_atom(mgr.make_equal(z, z2), false);
                ASSERT_FALSE(b.dpll->solve()) << op.name << " width " << w << " is not a function";
                continue;
            }
            BvLit res = b.wc->bit_blast(t, b.sink.get());
            unsigned long pairs = 1UL << (op.unary ? w : 2 * w);
            // Enumerates when at most 256 inputs exist, that is up to width 8 for unary operators
            // and width 4 for binary ones. A binary operator at width 5 already has 1024 pairs and
            // gets 120 random rounds.
            unsigned long rounds = pairs <= 256 ? pairs : 120;
            for (unsigned long k = 0; k < rounds; ++k) {
                QNumber a, c;
                if (pairs <= 256) {
                    // The counter holds both operands: the low w bits are a and the rest is c. At
                    // width 3, k=43 gives a=3 and c=5.
                    a = QNumber(static_cast<long>(k & ((1UL << w) - 1)));
                    c = QNumber(static_cast<long>(op.unary ? 0 : k >> w));
                } else {
                    a = random_bv(rng, w);
                    c = random_bv(rng, w);
                }
                // The input values are passed as assumptions of a single solve call, so the next
                // round can choose others on the same encoding.
                std::vector<dpll::Lit> as;
                b.fix(x, a, as);
                b.fix(y, c, as);
                ASSERT_TRUE(b.dpll->solve(as)) << op.name;
                QNumber want = op.eval(a, c, w);
                // The literal may be a constant or a variable, possibly negated. A negated literal
                // is true when its variable is false, which the inequality with negative()
                // expresses; constant false fails both alternatives.
                bool got = res == bv::l_true ||
                           (res.is_var() && (b.dpll->get_model_value(res.var()) == l_True) != res.negative());
                ASSERT_EQ(got, want == QNumber(1)) << op.name << " width " << w << " a=" << a << " b=" << c;
                ++checked;
            }
        }
    }
    // Value operators: a fresh problem per width so the result variable z
    // is free except for its tie to the operator.
    for (const Op &op : operators()) {
        if (op.boolean) continue;
        for (unsigned long w = 1; w <= 8; ++w) {
            TermManager mgr;
            mgr.simplification_enabled = false;
            const Type *bt = mgr.get_bv_type(w);
            const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bt));
            const Term_ *y = mgr.make_constant(mgr.make_symbol("y", bt));
            const Term_ *t = op.make(mgr, x, y, w);
            const Term_ *z = mgr.make_constant(mgr.make_symbol("z", t->symbol->get_output_type()));
            Blast b(&mgr, mode);
            b.assert_atom(mgr.make_equal(t, z));
            unsigned long pairs = 1UL << (op.unary ? w : 2 * w);
            unsigned long rounds = pairs <= 256 ? pairs : 120;
            for (unsigned long k = 0; k < rounds; ++k) {
                QNumber a, c;
                if (pairs <= 256) {
                    a = QNumber(static_cast<long>(k & ((1UL << w) - 1)));
                    c = QNumber(static_cast<long>(op.unary ? 0 : k >> w));
                } else {
                    a = random_bv(rng, w);
                    c = random_bv(rng, w);
                }
                std::vector<dpll::Lit> as;
                b.fix(x, a, as);
                b.fix(y, c, as);
                // Must be satisfiable for any inputs, because the operators are total, division by
                // zero included. An unsatisfiable answer would mean that the encoding excludes
                // some operand pair.
                ASSERT_TRUE(b.dpll->solve(as)) << op.name;
                ASSERT_EQ(b.value(z), op.eval(a, c, w)) << op.name << " width " << w << " a=" << a << " b=" << c;
                ++checked;
            }
        }
    }
    // Guards against a table or loop that silently runs short. With the present rows a mode makes
    // 20790 comparisons: 820 for each of 21 binary operators (340 exhaustive, 480 random) and 510
    // for each of 7 unary ones.
    EXPECT_GT(checked, 10000);
}

// Applies to the whole suite, so the parameterised tests further down also run once per
// bit-blaster mode.
INSTANTIATE_TEST_SUITE_P(Modes, BvOperators, ::testing::Values(0, 1, 2));

// Multiplication by a numeral takes its own path when the numeral is the
// first factor.
TEST_P(BvOperators, MultiplicationByNumerals)
{
    int mode = GetParam();
    for (unsigned long w = 1; w <= 8; ++w) {
        // All numerals are tried up to width 4; above that a step of 7 keeps the run short,
        // leaving 37 numerals at width 8. The numeral is part of the encoding, so each one needs a
        // fresh problem, while x varies by assumptions.
        for (long c = 0; c < (1L << w); c += (w > 4 ? 7 : 1)) {
            TermManager mgr;
            mgr.simplification_enabled = false;
            const Type *bt = mgr.get_bv_type(w);
            const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bt));
            const Term_ *z = mgr.make_constant(mgr.make_symbol("z", bt));
            const Term_ *k = mgr.make_bv_number(QNumber(c), w);
            Blast b(&mgr, mode);
            b.assert_atom(mgr.make_equal(mgr.make_bv_mul(k, x), z));
            for (long a = 0; a < (1L << w); a += (w > 4 ? 5 : 1)) {
                std::vector<dpll::Lit> as;
                b.fix(x, QNumber(a), as);
                ASSERT_TRUE(b.dpll->solve(as));
                // The product is formed in a long and then reduced. The largest is 252 * 255 =
                // 64260 at width 8, which gives 4 modulo 256.
                ASSERT_EQ(b.value(z), mod2w(QNumber(a * c), w)) << c << " * " << a << " width " << w;
            }
        }
    }
}

// Shifts by numerals rearrange bits without gates.
TEST_P(BvOperators, ShiftsByNumerals)
{
    int mode = GetParam();
    const unsigned long w = 5;
    // The amounts run past the width of 5 on purpose: for 5, 6 and 7 the logical shifts must give
    // 0 and the arithmetic one copies of the sign bit.
    for (long k = 0; k <= 7; ++k) {
        TermManager mgr;
        mgr.simplification_enabled = false;
        const Type *bt = mgr.get_bv_type(w);
        const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bt));
        const Term_ *kk = mgr.make_bv_number(QNumber(k), w);
        const Term_ *zl = mgr.make_constant(mgr.make_symbol("zl", bt));
        const Term_ *zr = mgr.make_constant(mgr.make_symbol("zr", bt));
        const Term_ *za = mgr.make_constant(mgr.make_symbol("za", bt));
        Blast b(&mgr, mode);
        b.assert_atom(mgr.make_equal(mgr.make_bv_lshl(x, kk), zl));
        b.assert_atom(mgr.make_equal(mgr.make_bv_lshr(x, kk), zr));
        b.assert_atom(mgr.make_equal(mgr.make_bv_ashr(x, kk), za));
        for (long a = 0; a < 32; ++a) {
            std::vector<dpll::Lit> as;
            b.fix(x, QNumber(a), as);
            ASSERT_TRUE(b.dpll->solve(as));
            QNumber l, r;
            BVNumber::lshl(w, QNumber(a), QNumber(k), l);
            BVNumber::lshr(w, QNumber(a), QNumber(k), r);
            EXPECT_EQ(b.value(zl), l);
            EXPECT_EQ(b.value(zr), r);
            // For a=16 and k=7 the reference clamps to five halvings of -16, ending at -1, so 31
            // is expected.
            EXPECT_EQ(b.value(za), ashr(QNumber(a), QNumber(k), w));
        }
    }
}

// Division by zero under the unspecified semantics: any value is possible,
// but two divisions of the same operands by a non-zero divisor still agree.
TEST_P(BvOperators, DivisionByZeroUnspecified)
{
    int mode = GetParam();
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *bt = mgr.get_bv_type(4);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bt));
    const Term_ *z = mgr.make_constant(mgr.make_symbol("z", bt));
    const Term_ *zero = mgr.make_bv_number(0, 4);
    // The extra argument 1 asks for the unspecified semantics; the other tests leave it at its
    // default, where a zero divisor has the fixed result computed by udiv.
    Blast b(&mgr, mode, 1);
    b.assert_atom(mgr.make_equal(mgr.make_bv_udiv(x, zero), z));
    // With x held at 3, each of the 16 quotients must be reachable. Under the fixed convention
    // only 15 would be.
    for (long want = 0; want < 16; ++want) {
        std::vector<dpll::Lit> as;
        b.fix(x, QNumber(3), as);
        b.fix(z, QNumber(want), as);
        EXPECT_TRUE(b.dpll->solve(as)) << want;
    }
}

// A logger of section "BV" at the given verbosity, writing into a string.
struct TraceLog {
    // Declared before the logger, which keeps a pointer to it: members are destroyed in reverse
    // order, so the stream outlives its user.
    std::ostringstream out;
    Logger log;
    explicit TraceLog(int verbosity)
    {
        log.set_stream(&out);
        log.set_verbosity(verbosity);
        log.enable_section("BV");
    }
};

// The dividers trace their stages at level 4 of section "BV": the entry
// texts of the hooks and circuits, every stage of the restoring division
// and the final quotient and remainder.
TEST_P(BvOperators, DivisionTrace)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    auto var = [&mgr](const char *name, const Type *type) { return mgr.make_constant(mgr.make_symbol(name, type)); };
    const Term_ *x = var("x", mgr.get_bv_type(3)), *y = var("y", mgr.get_bv_type(3)), *z = var("z", mgr.get_bv_type(3));
    const Term_ *p = var("p", mgr.bool_type);
    int mode = GetParam();
    TraceLog log(4);
    Blast b(&mgr, mode);
    // The logger has to be attached before the first assert_atom, because the traced text is
    // written while the atoms are encoded. The log is declared ahead of b so that it is destroyed
    // after it.
    b.wc->set_logger(&log.log);
    b.assert_atom(mgr.make_equal(mgr.make_bv_udiv(x, y), z));
    // One atom brings in both the signed divider and the generic multiplier, whose entry lines are
    // expected below.
    b.assert_atom(mgr.make_equal(mgr.make_bv_sdiv(x, y), mgr.make_bv_mul(z, y)));
    // A plain Boolean variable is asserted for the "bool variable" line, which is checked in mode
    // 0 alone.
    b.assert_atom(p);
    std::string text = log.out.str();
    const char *prefix = mode == 0 ? "BV:Word clausifier - " : "BV:AIG Word clausifier - ";
    for (std::string line : {"word_udiv ", "word_udiv ", "word_sdiv B..", "word_sdiv simple ", "stage = 2",
                             "stage = 0", "   quotient (before) = ", "   remainder (before) = ",
                             "      remainder (1) = ", "      quotient (2) = ", "      neg_div = ",
                             "   quotient (after) = ", "   remainder (after) = ", "Final unsigned quotient = ",
                             "Final unsigned remainder = ", "Final signed quotient = ", "Final signed remainder = ",
                             "width: 3 dividend: ", "word mul generic ", "word equal B.."}) {
        // Each search starts at the beginning of the text, so this checks that a line is present,
        // not its position or how often it occurs.
        EXPECT_NE(text.find(prefix + line), std::string::npos) << line << "\n" << text;
    }
    if (mode == 0) {
        EXPECT_NE(text.find("bool variable "), std::string::npos) << text;
    }
    EXPECT_NE(text.find(" >= [ "), std::string::npos) << text;
    // Three-bit operands give stages 2 down to 0, so a stage 3 would mean one step too many.
    EXPECT_EQ(text.find("stage = 3"), std::string::npos);
}

// The gates and word circuits write their entry lines at level 3 and
// their operands and results at level 4 (per-bit notes at level 5); the
// shifts by amounts that are terms and the signed comparisons name
// themselves too.
TEST_P(BvOperators, CircuitTrace)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *bt = mgr.get_bv_type(3);
    auto var = [&mgr, bt](const char *name) { return mgr.make_constant(mgr.make_symbol(name, bt)); };
    const Term_ *x = var("x"), *y = var("y"), *z = var("z");
    int mode = GetParam();
    TraceLog log(5);
    Blast b(&mgr, mode);
    b.wc->set_logger(&log.log);
    // The atoms nest several operators, so a few assertions reach many circuits. They are only
    // encoded and never solved, since the test looks at the trace alone.
    b.assert_atom(mgr.make_bv_ult(mgr.make_bv_add(x, mgr.make_bv_and(y, z)), mgr.make_bv_neg(z)));
    b.assert_atom(mgr.make_bv_slt(mgr.make_bv_lshr(x, y), mgr.make_bv_or(y, mgr.make_bv_xor(x, z))));
    b.assert_atom(mgr.make_bv_ule(mgr.make_bv_ashr(y, x), mgr.make_bv_number(5, 3)));
    b.assert_atom(mgr.make_equal(mgr.make_bv_sub(x, y), z));
    std::string text = log.out.str();
    const std::string prefix = mode == 0 ? "BV:Word clausifier - " : "BV:AIG Word clausifier - ";
    std::vector<std::string> lines = {"word_add \n", "word_and \n", "word_neg \n", "wordt ult \n",
                                      "word_ule \n", "word_sr "};
    std::vector<std::string> parts = {" + ", " & ", " < ", " <=u ", " <s "};
    if (mode == 0) {
        // These entry lines are expected from the direct bit-blaster; modes 1 and 2 share the
        // other prefix and have their own list below.
        for (const char *l : {"bit_and \n", "bit_or \n", "bit xor \n", "bit ite \n", "word equal \n",
                              "sum_consts 1\n", "i = 0 x = "})
            lines.push_back(l);
        parts.push_back("   sum = ");
    } else {
        for (const char *l : {"full adder \n", "word_variable x\n", "word_constant ", "Constant "})
            lines.push_back(l);
    }
    for (const std::string &l : lines) EXPECT_NE(text.find(prefix + l), std::string::npos) << l << "\n" << text;
    // These fragments are searched without the prefix, as they are pieces of operand and result
    // text rather than starts of lines.
    for (const std::string &p : parts) EXPECT_NE(text.find(p), std::string::npos) << p;
}


// With its ITE hook registered, the AIG bit-blaster selects the branches'
// bits by the condition and logs the hook's entry text.
TEST(AigIteHook, SelectsBitsAndLogsItsEntry)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *bt = mgr.get_bv_type(3);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bt)), *y = mgr.make_constant(mgr.make_symbol("y", bt));
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.bool_type));
    TraceLog log(3);
    bv::AigWordClausifier wc(&mgr, nullptr, true);
    wc.set_logger(&log.log);
    // Encoding the ITE also encodes c, x and y, which the lookups below depend on: they
    // dereference the result without a check.
    bv::AigList *l = wc.bit_blast_term(mgr.make_term_ite(c, x, y));
    const bv::AigList &a = *wc.lookup(x), &b = *wc.lookup(y);
    AigManager::Edge ce = (*wc.lookup(c))[0];
    ASSERT_EQ(l->size(), 3u);
    // Compares edges, not truth tables: asking for the same ITE again must return the identical
    // edge, which relies on the AIG manager sharing equal nodes.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*l)[i], wc.ITE(ce, a[i], b[i]));
    EXPECT_NE(log.out.str().find("BV:AIG Word clausifier - word ite (`ite"), std::string::npos) << log.out.str();
}

} // namespace
} // namespace bvtest
} // namespace trux
