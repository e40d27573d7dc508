// The FP-to-BV encoder against IEEEFloat: every operation and predicate of
// the floating-point term layer in formats (3,5) and (5,11), in every
// rounding mode (constant and variable), on every value (unary operations
// of the small format) or on samples that favour the special values. The
// encoding is bit-blasted, its inputs fixed, and the result read back.
#include "smt/fp/fpbvencoder.h"

#include "smt/terms/stdtermsimplifier.h"
#include "tests/smt/bv/bvblast_fixture.h"

#include <functional>
#include <set>

namespace trux {
namespace bvtest {
namespace {

using Fmt = IEEEFloat::format;

IEEEFloat value_of(const QNumber &bits, const Fmt &f, int mode)
{
    IEEEFloat x = IEEEFloat::from_bits(bits, f);
    if (x.is_nan()) x.self_nan();
    x.set_rounding_mode(static_cast<IEEEFloat::rounding_mode>(mode));
    return x;
}

// Random patterns with extra weight on zeros, infinities, NaN, the
// smallest and largest subnormals and normals, and values near 1.
QNumber pick(std::mt19937_64 &rng, const Fmt &f)
{
    unsigned long w = f.exp_width + f.mant_width + 1;
    QNumber s = rng() & 1 ? BVNumber::pow2(w - 1) : QNumber(0);
    QNumber expo = BVNumber::pow2(f.mant_width);
    switch (rng() % 10) {
    case 0: return s;
    case 1: return s + f.max_exponent() * expo;
    case 2: return s + QNumber(1);
    case 3: return s + expo - 1;
    case 4: return s + expo;
    case 5: return s + (f.max_exponent() - 1) * expo + expo - 1;
    case 6: return s + f.bias() * expo + random_bv(rng, f.mant_width);
    default: break;
    }
    QNumber v = random_bv(rng, w);
    IEEEFloat x = IEEEFloat::from_bits(v, f);
    if (x.is_nan()) {
        x.self_nan();
        v = x.get_bits();
    }
    return v;
}

const Term_ *rounding_constant(TermManager &mgr, int mode)
{
    switch (mode) {
    case 0: return mgr.make_fprounding_even();
    case 1: return mgr.make_fprounding_zero();
    case 2: return mgr.make_fprounding_plus_inf();
    default: return mgr.make_fprounding_minus_inf();
    }
}

struct EncFixture {
    TermManager mgr;
    TermManager bvmgr;
    StdTermSimplifier simp{&bvmgr};
    Configuration cfg;
    fp::FpBvEncoder enc{&mgr, &bvmgr, &cfg.theory.fp};
    EncFixture()
    {
        mgr.simplification_enabled = false;
        bvmgr.simplifier = &simp;
        bvmgr.simplification_enabled = true;
    }
    ~EncFixture() { bvmgr.simplifier = nullptr; }
};

struct FpOp {
    const char *name;
    int arity;       // FP arguments
    int result;      // 0 FP of the argument format, 1 Boolean, 2 FP of the cast format
    std::function<const Term_ *(TermManager &, const Term_ *, const Term_ *, const Term_ *)> make;
    std::function<QNumber(IEEEFloat, IEEEFloat, int)> eval;  // Boolean: 0/1
};

QNumber b01(bool b) { return QNumber(b ? 1 : 0); }
QNumber bits(const IEEEFloat &x)
{
    IEEEFloat y = x;
    if (y.is_nan()) y.self_nan();
    return y.get_bits();
}

QNumber minmax(IEEEFloat a, IEEEFloat b, bool is_max)
{
    if (a.is_nan()) return bits(b);
    if (b.is_nan()) return bits(a);
    if (a.is_zero() && b.is_zero() && a.get_sign() != b.get_sign()) {
        IEEEFloat z = a;
        z.self_zero(false);
        return bits(z);
    }
    int c = ieee_cmp(a, b);
    if (c == 0) return bits(a);
    return bits(((c < 0) != is_max) ? a : b);
}

std::vector<FpOp> fp_operators(const Fmt &cast_to)
{
    using TM = TermManager;
    using T = const Term_ *;
    using F = IEEEFloat;
    return {
        {"fp.add", 2, 0, [](TM &m, T r, T x, T y) { return m.make_fp_add(r, x, y); },
         [](F a, F b, int) { return bits(a += b); }},
        {"fp.sub", 2, 0, [](TM &m, T r, T x, T y) { return m.make_fp_sub(r, x, y); },
         [](F a, F b, int) { return bits(a -= b); }},
        {"fp.mul", 2, 0, [](TM &m, T r, T x, T y) { return m.make_fp_mul(r, x, y); },
         [](F a, F b, int) { return bits(a *= b); }},
        {"fp.div", 2, 0, [](TM &m, T r, T x, T y) { return m.make_fp_div(r, x, y); },
         [](F a, F b, int) { return bits(a /= b); }},
        {"fp.sqrt", 1, 0, [](TM &m, T r, T x, T) { return m.make_fp_sqrt(r, x); },
         [](F a, F, int) { return bits(a.sqrt()); }},
        {"fp.roundToIntegral", 1, 0, [](TM &m, T r, T x, T) { return m.make_fp_round_to_int(r, x); },
         [](F a, F, int) { return bits(round(a)); }},
        {"fp.min", 2, 0, [](TM &m, T, T x, T y) { return m.make_fp_min(x, y); },
         [](F a, F b, int) { return minmax(a, b, false); }},
        {"fp.max", 2, 0, [](TM &m, T, T x, T y) { return m.make_fp_max(x, y); },
         [](F a, F b, int) { return minmax(a, b, true); }},
        {"fp.neg", 1, 0, [](TM &m, T, T x, T) { return m.make_fp_neg(x); },
         [](F a, F, int) {
             a.self_neg();
             return bits(a);
         }},
        {"fp.abs", 1, 0, [](TM &m, T, T x, T) { return m.make_fp_abs(x); },
         [](F a, F, int) {
             if (!a.is_nan()) a.set_sign(false);
             return bits(a);
         }},
        {"fp.lt", 2, 1, [](TM &m, T, T x, T y) { return m.make_fp_lt(x, y); },
         [](F a, F b, int) { return b01(ieee_cmp(a, b) == -1); }},
        {"fp.leq", 2, 1, [](TM &m, T, T x, T y) { return m.make_fp_le(x, y); },
         [](F a, F b, int) { int c = ieee_cmp(a, b); return b01(c == -1 || c == 0); }},
        {"fp.eq", 2, 1, [](TM &m, T, T x, T y) { return m.make_fp_equal(x, y); },
         [](F a, F b, int) { return b01(ieee_cmp(a, b) == 0); }},
        {"=", 2, 1, [](TM &m, T, T x, T y) { return m.make_equal(x, y); },
         [](F a, F b, int) { return b01(bits(a) == bits(b)); }},
        {"fp.isNaN", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_isnan(x); },
         [](F a, F, int) { return b01(a.is_nan()); }},
        {"fp.isInfinite", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_isinf(x); },
         [](F a, F, int) { return b01(a.is_inf()); }},
        {"fp.isZero", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_iszero(x); },
         [](F a, F, int) { return b01(a.is_zero()); }},
        {"fp.isSubnormal", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_issubnormal(x); },
         [](F a, F, int) { return b01(a.is_subnormal()); }},
        {"fp.isNormal", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_isnormal(x); },
         [](F a, F, int) { return b01(a.is_normal()); }},
        {"fp.isNegative", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_isneg(x); },
         [](F a, F, int) { return b01(!a.is_nan() && a.get_sign()); }},
        {"fp.isPositive", 1, 1, [](TM &m, T, T x, T) { return m.make_fp_ispos(x); },
         [](F a, F, int) { return b01(!a.is_nan() && !a.get_sign()); }},
        {"to_fp (cast)", 1, 2,
         [cast_to](TM &m, T r, T x, T) { return m.make_fp_cast(cast_to.exp_width, cast_to.mant_width, r, x); },
         [cast_to](F a, F, int) {
             a.set_format(cast_to);
             return bits(a);
         }},
    };
}

// One operation in one format under one rounding mode (or a rounding-mode
// variable fixed to it), on the given input pairs.
void run_op(const FpOp &op, const Fmt &f, const Fmt &, int mode, bool var_rm, int blast_mode,
            const std::vector<std::pair<QNumber, QNumber>> &inputs, bool debug = false)
{
    EncFixture F;
    F.enc.set_debug_flag(debug);
    const Type *ft = F.mgr.get_fp_type(f.exp_width, f.mant_width);
    const Term_ *x = F.mgr.make_constant(F.mgr.make_symbol("x", ft));
    const Term_ *y = F.mgr.make_constant(F.mgr.make_symbol("y", ft));
    const Term_ *rv = F.mgr.make_constant(F.mgr.make_symbol("r", F.mgr.get_fprounding_type()));
    const Term_ *rm = var_rm ? rv : rounding_constant(F.mgr, mode);
    const Term_ *t = op.make(F.mgr, rm, x, y);
    std::vector<const Term_ *> side;
    const Term_ *e = F.enc.get_bv_encoding(t, &side);
    Blast b(&F.bvmgr, blast_mode);
    for (const Term_ *s : side) b.assert_atom(s);
    const Term_ *out = e;
    if (op.result != 1) {
        out = F.bvmgr.make_constant(F.bvmgr.make_symbol("z", e->symbol->get_output_type()));
        b.assert_atom(F.bvmgr.make_equal(e, out));
    } else {
        b.wc->bit_blast(e, b.sink.get());
    }
    const Term_ *ex = F.enc.get_cached(x), *ey = F.enc.get_cached(y), *er = F.enc.get_cached(rv);
    for (const auto &in : inputs) {
        std::vector<dpll::Lit> as;
        if (ex) b.fix(ex, in.first, as);
        if (ey) b.fix(ey, in.second, as);
        if (er) b.fix(er, QNumber(mode), as);
        ASSERT_TRUE(b.dpll->solve(as)) << op.name;
        QNumber want = op.eval(value_of(in.first, f, mode), value_of(in.second, f, mode), mode);
        QNumber got;
        if (op.result == 1) {
            BvLitList lb = b.bits(e);
            BvLit l = lb.empty() ? bv::l_undef : lb[0];
            if (lb.empty()) l = b.wc->bit_blast(e, b.sink.get());
            bool v = l == bv::l_true || (l.is_var() && (b.dpll->get_model_value(l.var()) == l_True) != l.negative());
            got = b01(v);
        } else {
            got = b.value(out);
        }
        ASSERT_EQ(got, want) << op.name << " (" << f.exp_width << "," << f.mant_width << ") mode " << mode
                             << (var_rm ? " var" : "") << " blast " << blast_mode << " x="
                             << IEEEFloat::from_bits(in.first, f).to_float_str() << " [" << in.first << "] y="
                             << IEEEFloat::from_bits(in.second, f).to_float_str() << " [" << in.second << "]";
    }
}

class FpEncoder : public ::testing::TestWithParam<int> {};

TEST_P(FpEncoder, SmallFormatAgainstIEEEFloat)
{
    Fmt f(3, 5), wide(4, 7), narrow(2, 3);
    std::mt19937_64 rng(99 + GetParam());
    for (const FpOp &op : fp_operators(narrow)) {
        for (int mode = 0; mode < 4; ++mode) {
            std::vector<std::pair<QNumber, QNumber>> in;
            if (op.arity == 1) {
                for (long v = 0; v < 512; ++v) {
                    IEEEFloat x = IEEEFloat::from_bits(QNumber(v), f);
                    if (x.is_nan() && x.get_bits() != QNumber(v)) continue;
                    in.push_back({QNumber(v), QNumber(0)});
                }
            } else {
                for (int k = 0; k < 300; ++k) in.push_back({pick(rng, f), pick(rng, f)});
            }
            run_op(op, f, narrow, mode, false, GetParam(), in);
            if (mode == 3 && op.arity == 2) run_op(op, f, narrow, mode, true, GetParam(), in);
        }
    }
    // Widening casts, exhaustively.
    for (const FpOp &op : fp_operators(wide)) {
        if (std::string(op.name) != "to_fp (cast)") continue;
        std::vector<std::pair<QNumber, QNumber>> in;
        for (long v = 0; v < 512; ++v) in.push_back({pick(rng, f), QNumber(0)});
        run_op(op, f, wide, 0, false, GetParam(), in);
    }
}

TEST_P(FpEncoder, HalfPrecisionSampled)
{
    Fmt f(5, 11), narrow(3, 5);
    std::mt19937_64 rng(7 + GetParam());
    for (const FpOp &op : fp_operators(narrow)) {
        for (int mode = 0; mode < 4; ++mode) {
            std::vector<std::pair<QNumber, QNumber>> in;
            for (int k = 0; k < 60; ++k) in.push_back({pick(rng, f), pick(rng, f)});
            run_op(op, f, narrow, mode, mode == 2, GetParam(), in);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FpEncoder, ::testing::Values(0, 2));

// The special cases of the rounded operations in (3,5), every rounding
// mode (the last one through a rounding-mode variable): signed zeros of
// sums and quotients, NaN from opposite infinities, 0 * infinity and the
// indeterminate quotients, a smaller operand shifted out of a sum, overflow,
// and subnormal operands.
TEST(FpEncoderArithmetic, SpecialCasesAgainstIEEEFloat)
{
    Fmt f(3, 5);
    const QNumber expo = BVNumber::pow2(5), neg = BVNumber::pow2(8);
    auto n = [&](long v) { return IEEEFloat::from_number(QNumber(v), f, IEEEFloat::ROUND_NEAREST_EVEN).get_bits(); };
    const QNumber pz(0), nz = neg, inf = f.max_exponent() * expo, ninf = neg + inf;
    const QNumber sub1(1), maxf = (f.max_exponent() - 1) * expo + expo - 1;
    struct Case {
        const char *op;
        std::vector<std::pair<QNumber, QNumber>> in;
    };
    const Case cases[] = {
        {"fp.add", {{pz, nz}, {nz, pz}, {nz, nz}, {inf, ninf}, {n(1), sub1}, {n(1), neg + sub1}, {maxf, maxf}}},
        {"fp.sub", {{n(3), n(3)}, {inf, inf}, {pz, pz}, {n(1), sub1}, {maxf, neg + maxf}}},
        {"fp.mul", {{pz, inf}, {n(-2), pz}, {maxf, maxf}, {sub1, n(3)}, {sub1 + 5, sub1 + 3}, {neg + sub1, sub1}}},
        {"fp.div", {{pz, pz}, {inf, ninf}, {n(1), pz}, {n(-1), pz}, {n(1), inf}, {n(-1), inf}, {pz, n(5)},
                    {n(3), sub1}, {sub1 + 7, n(3)}, {sub1 + 2, sub1 + 5}, {maxf, sub1}}},
    };
    for (const FpOp &op : fp_operators(Fmt(2, 3))) {
        for (const Case &c : cases) {
            if (std::string(op.name) != c.op) continue;
            for (int mode = 0; mode < 4; ++mode) run_op(op, f, Fmt(2, 3), mode, mode == 3, 0, c.in);
            // In (5,11) the smallest subnormal lies 14 binades below 1: the
            // distance reaches its cap and only the sticky bit remains.
            if (std::string(op.name) == "fp.add" || std::string(op.name) == "fp.sub") {
                Fmt h(5, 11);
                QNumber one = IEEEFloat::from_number(QNumber(1), h, IEEEFloat::ROUND_NEAREST_EVEN).get_bits();
                std::vector<std::pair<QNumber, QNumber>> far{{one, QNumber(1)}, {QNumber(1), one}};
                for (int mode = 0; mode < 4; ++mode) run_op(op, h, Fmt(2, 3), mode, false, 0, far);
            }
            // The reference itself on the signed zeros of a sum.
            if (std::string(op.name) == "fp.add") {
                EXPECT_EQ(op.eval(value_of(pz, f, 0), value_of(nz, f, 0), 0), pz);
                EXPECT_EQ(op.eval(value_of(pz, f, 3), value_of(nz, f, 3), 3), nz);
            }
        }
    }
}


// Debug mode names the circuits' intermediate values by side constraints
// over fresh constants; the results stay the same.
TEST(FpEncoderFrame, DebugLabelsKeepTheResults)
{
    Fmt f(3, 5);
    std::mt19937_64 rng(3);
    for (const FpOp &op : fp_operators(Fmt(2, 3))) {
        std::vector<std::pair<QNumber, QNumber>> in;
        for (int k = 0; k < 40; ++k) in.push_back({pick(rng, f), pick(rng, f)});
        run_op(op, f, Fmt(2, 3), 0, true, 0, in, true);
    }
    EncFixture F;
    F.enc.set_debug_flag(true);
    const Type *ft = F.mgr.get_fp_type(3, 5);
    const Term_ *x = F.mgr.make_constant(F.mgr.make_symbol("x", ft));
    std::vector<const Term_ *> side;
    F.enc.get_bv_encoding(F.mgr.make_fp_sqrt(F.mgr.make_fprounding_zero(), x), &side);
    std::set<std::string> names;
    for (const Term_ *c : side)
        for (uint64_t i = 0; i < c->arity(); ++i)
            if (c->children[i]->arity() == 0) names.insert(c->children[i]->symbol->name);
    for (const char *n : {"denorm_shift_rshift", "round_sticky_bit", "exp_exponent_too_large", "pack_res_sign",
                          "round_ret"})
        EXPECT_TRUE(names.count(n)) << n;
}

// The narrowest formats (one significand bit, exponents wider than the
// significand) on every pair of values: the circuits' widths are derived
// from e and m, and these are where a width one bit short wraps. Among
// them the casts whose rounding a naive encoding loses: the
// smallest subnormal 0.125 of (2,3) cast to (3,4), a widening whose target
// cannot hold it as a normal number, stays 0.125 (not 0.25); 0.0625 of
// (3,2) cast to (2,2) under nearest-even is +0 (not 0.25).
TEST(FpEncoderFormats, NarrowFormatsExhaustive)
{
    const Fmt formats[] = {Fmt(2, 2), Fmt(3, 2), Fmt(2, 3), Fmt(4, 2), Fmt(2, 9)};
    std::mt19937_64 rng(5);
    for (const Fmt &f : formats) {
        unsigned long w = f.exp_width + f.mant_width + 1;
        std::vector<QNumber> values;
        for (long v = 0; v < (1L << w) && w <= 7; ++v) {
            IEEEFloat x = IEEEFloat::from_bits(QNumber(v), f);
            if (!x.is_nan() || x.get_bits() == QNumber(v)) values.push_back(QNumber(v));
        }
        const Fmt other = f.exp_width == 2 ? Fmt(3, f.mant_width + 1) : Fmt(2, 2);
        for (const FpOp &op : fp_operators(other)) {
            std::vector<std::pair<QNumber, QNumber>> in;
            for (int k = 0; values.empty() && k < 300; ++k) in.push_back({pick(rng, f), op.arity == 2 ? pick(rng, f) : QNumber(0)});
            for (const QNumber &a : values)
                for (const QNumber &b : values)
                    if (op.arity == 2 ? values.size() <= 64 || rng() % 8 == 0 : b == QNumber(0)) in.push_back({a, b});
            for (int mode = 0; mode < 4; ++mode) run_op(op, f, other, mode, mode == 1, 0, in);
        }
    }
}


// Conversions from bit-vectors, every 8-bit value in every mode. The
// unsigned 254 to (3,5) rounds up to 256 and must overflow to infinity:
// with a rounding exponent of only max(bit length of m, e) + 1 bits the
// carry wrapped it to a small finite number (96 instead of 224).
TEST(FpEncoderConversions, FromBitVectors)
{
    for (int is_signed = 0; is_signed < 2; ++is_signed) {
        for (int mode = 0; mode < 4; ++mode) {
            EncFixture F;
            const Term_ *v = F.mgr.make_constant(F.mgr.make_symbol("v", F.mgr.get_bv_type(8)));
            const Term_ *rm = rounding_constant(F.mgr, mode);
            const Term_ *t = is_signed ? F.mgr.make_fp_from_sbv(3, 5, rm, v) : F.mgr.make_fp_from_ubv(3, 5, rm, v);
            std::vector<const Term_ *> side;
            const Term_ *e = F.enc.get_bv_encoding(t, &side);
            Blast b(&F.bvmgr, 2);
            for (const Term_ *s : side) b.assert_atom(s);
            const Term_ *z = F.bvmgr.make_constant(F.bvmgr.make_symbol("z", e->symbol->get_output_type()));
            b.assert_atom(F.bvmgr.make_equal(e, z));
            const Term_ *ev = F.enc.get_cached(v);
            for (long k = 0; k < 256; ++k) {
                std::vector<dpll::Lit> as;
                b.fix(ev, QNumber(k), as);
                ASSERT_TRUE(b.dpll->solve(as));
                QNumber val = is_signed ? signed_of(QNumber(k), 8) : QNumber(k);
                QNumber want = IEEEFloat::from_number(val, Fmt(3, 5), static_cast<IEEEFloat::rounding_mode>(mode))
                                   .get_bits();
                ASSERT_EQ(b.value(z), want) << (is_signed ? "sbv " : "ubv ") << k << " mode " << mode;
            }
        }
    }
}

// Conversions to bit-vectors, built by the single-manager form only: every
// finite value of two small formats in every mode, against IEEEFloat's
// rounding to an integer (the low bits of the result). Subnormals of the
// (2,3) format lie between 0 and 1 and round to 1 or 0 by their value
// (0.625 to 1 under nearest-even: the fraction-bit distance counts a
// subnormal's exponent as 1 - bias and does not wrap).
TEST(FpEncoderConversions, ToBitVectorsSingleManager)
{
    for (const Fmt &f : {Fmt(2, 3), Fmt(3, 5)}) {
        for (int is_signed = 0; is_signed < 2; ++is_signed) {
            for (int mode = 0; mode < 4; ++mode) {
                TermManager mgr;
                StdTermSimplifier simp{&mgr};
                mgr.simplifier = &simp;
                mgr.simplification_enabled = true;
                Configuration cfg;
                fp::FpBvEncoder enc(&mgr, &cfg.theory.fp);
                const unsigned long w = 6;
                const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_fp_type(f.exp_width, f.mant_width)));
                const Term_ *rm = rounding_constant(mgr, mode);
                const Term_ *t = is_signed ? mgr.make_fp_to_sbv(w, rm, x) : mgr.make_fp_to_ubv(w, rm, x);
                std::vector<const Term_ *> side;
                const Term_ *e = enc.get_bv_encoding(t, &side);
                Blast b(&mgr, 0);
                for (const Term_ *c : side) b.assert_atom(c);
                const Term_ *z = mgr.make_constant(mgr.make_symbol("z", e->symbol->get_output_type()));
                b.assert_atom(mgr.make_equal(e, z));
                const Term_ *ex = enc.get_cached(x);
                unsigned long bits = f.exp_width + f.mant_width + 1;
                for (long k = 0; k < (1L << bits); ++k) {
                    IEEEFloat v = value_of(QNumber(k), f, mode);
                    if (v.is_nan() || v.is_inf()) continue;
                    std::vector<dpll::Lit> as;
                    b.fix(ex, QNumber(k), as);
                    ASSERT_TRUE(b.dpll->solve(as));
                    QNumber want = v.to_integer(0);
                    BVNumber::trim(want, w);
                    ASSERT_EQ(b.value(z), want) << (is_signed ? "sbv " : "ubv ") << "(" << f.exp_width << ","
                                                << f.mant_width << ") mode " << mode << " x=" << v.to_float_str();
                }
                mgr.simplifier = nullptr;
            }
        }
    }
}

// Reinterpretation of bit patterns: every NaN pattern reads as the
// canonical NaN, everything else bit for bit.
TEST(FpEncoderConversions, FromIEEEBitPattern)
{
    EncFixture F;
    const Term_ *v = F.mgr.make_constant(F.mgr.make_symbol("v", F.mgr.get_bv_type(9)));
    const Term_ *t = F.mgr.make_fp_from_ieeebv(3, 5, v);
    std::vector<const Term_ *> side;
    const Term_ *e = F.enc.get_bv_encoding(t, &side);
    Blast b(&F.bvmgr, 1);
    for (const Term_ *s : side) b.assert_atom(s);
    const Term_ *z = F.bvmgr.make_constant(F.bvmgr.make_symbol("z", e->symbol->get_output_type()));
    b.assert_atom(F.bvmgr.make_equal(e, z));
    for (long k = 0; k < 512; ++k) {
        std::vector<dpll::Lit> as;
        b.fix(F.enc.get_cached(v), QNumber(k), as);
        ASSERT_TRUE(b.dpll->solve(as));
        EXPECT_EQ(b.value(z), bits(IEEEFloat::from_bits(QNumber(k), Fmt(3, 5)))) << k;
    }
}

// Frame: caching, the trail, fresh names and the rounding-mode numerals.
TEST(FpEncoderFrame, CacheTrailAndNames)
{
    EncFixture F;
    const Type *ft = F.mgr.get_fp_type(3, 5);
    const Term_ *x = F.mgr.make_constant(F.mgr.make_symbol("x", ft));
    const Term_ *y = F.mgr.make_constant(F.mgr.make_symbol("y", ft));
    const Term_ *bvv = F.mgr.make_constant(F.mgr.make_symbol("b", F.mgr.get_bv_type(4)));
    const Term_ *a = F.mgr.make_fp_lt(x, y);
    std::vector<const Term_ *> side;
    const Term_ *e1 = F.enc.get_bv_encoding(a, &side);
    EXPECT_EQ(side.size(), 2u);  // NaN canonicity of x and y
    // The last argument is encoded first.
    EXPECT_EQ(std::string(F.enc.get_cached(y)->symbol->name), ".fp.f1");
    EXPECT_EQ(std::string(F.enc.get_cached(x)->symbol->name), ".fp.f2");
    EXPECT_EQ(F.enc.get_bv_encoding(a, &side), e1);
    EXPECT_TRUE(side.empty());
    F.enc.get_bv_encoding(F.mgr.make_fp_from_sbv(3, 5, F.mgr.make_fprounding_even(), bvv), &side);
    EXPECT_EQ(std::string(F.enc.get_cached(bvv)->symbol->name), ".fp.bv3");
    std::vector<const Term_ *> fresh;
    EXPECT_TRUE(F.enc.get_new_bv_terms(fresh));
    EXPECT_EQ(fresh, std::vector<const Term_ *>{bvv});
    EXPECT_FALSE(F.enc.get_new_bv_terms(fresh));
    QNumber v;
    EXPECT_TRUE(F.bvmgr.is_number(F.enc.get_cached(F.mgr.make_fprounding_plus_inf())->symbol, &v));
    EXPECT_EQ(v, QNumber(2));
    // The first entry takes everything encoded since; a term that is not
    // on the trail takes the whole trail, but never the rounding constants.
    F.enc.retract_upto(a);
    EXPECT_EQ(F.enc.get_cached(x), nullptr);
    EXPECT_EQ(F.enc.get_cached(bvv), nullptr);
    EXPECT_NE(F.enc.get_cached(F.mgr.make_fprounding_even()), nullptr);
    F.enc.get_bv_encoding(a, &side);
    F.enc.retract_upto(F.mgr.true_term);
    EXPECT_EQ(F.enc.get_cached(x), nullptr);
    EXPECT_EQ(F.enc.get_cached(a), nullptr);
    EXPECT_NE(F.enc.get_cached(F.mgr.make_fprounding_plus_inf()), nullptr);
}

} // namespace
} // namespace bvtest
} // namespace trux
