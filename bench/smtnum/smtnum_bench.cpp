// Micro-benchmarks of the numbers under the SMT solver: QNumber arithmetic in
// the machine-word form (which must not allocate) and in the GMP form, with
// GMP's own mpq as the baseline; bit-vector helpers; IEEE values in the packed
// and integer forms; the soft-float routines.
#include "smt/numbers/bvnumber.h"
#include "smt/numbers/ieeefloat.h"
#include "smt/utils/qnumber.h"
#include "smt/utils/softfloat.h"

#include <benchmark/benchmark.h>

using trux::BVNumber;
using trux::IEEEFloat;
using trux::QNumber;

// Each round computes (1/3 + 5/7) * 2 - 1/3 = 37/21, so numerators and denominators stay small
// throughout.
static void BM_QNumberSmallAddMul(benchmark::State &state)
{
    QNumber a(1, 3), b(5, 7), c(2L);
    for (auto _ : state) {
        QNumber r = a + b;
        r *= c;
        r -= a;
        // Makes the result count as used, so the compiler cannot drop the arithmetic being timed.
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_QNumberSmallAddMul);

// Same sum as the QNumber benchmark above, but r is initialised once outside the loop, whereas the
// QNumber version constructs its result in each round.
static void BM_MpqSmallAddMul(benchmark::State &state)
{
    mpq_t a, b, c, r;
    mpq_inits(a, b, c, r, nullptr);
    // mpq_set_si does not reduce fractions, and GMP arithmetic expects reduced operands; these
    // three already are.
    mpq_set_si(a, 1, 3);
    mpq_set_si(b, 5, 7);
    mpq_set_si(c, 2, 1);
    for (auto _ : state) {
        mpq_add(r, a, b);
        mpq_mul(r, r, c);
        mpq_sub(r, r, a);
        benchmark::DoNotOptimize(r);
    }
    mpq_clears(a, b, c, r, nullptr);
}
BENCHMARK(BM_MpqSmallAddMul);

static void BM_QNumberSmallCompare(benchmark::State &state)
{
    // The values are 1000001/3 and 1000002/3, only a third apart, so the fraction has to be taken
    // into account to order them.
    QNumber a(1000001, 3), b(333334L);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a < b);
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(BM_QNumberSmallCompare);

// Adds the squares of 1 to 100, reaching 338350, so one iteration covers 100 products and 100
// additions.
static void BM_QNumberIntegerAccumulate(benchmark::State &state)
{
    for (auto _ : state) {
        QNumber acc;
        for (long i = 1; i <= 100; ++i) {
            acc += QNumber(i) * QNumber(i);
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_QNumberIntegerAccumulate);

static void BM_QNumberBigAddMul(benchmark::State &state)
{
    // Numerators of 30 and 29 digits do not fit a 64-bit word, which forces the GMP form.
    QNumber a = QNumber::from_str("123456789012345678901234567890/7");
    QNumber b = QNumber::from_str("98765432109876543210987654321/11");
    for (auto _ : state) {
        QNumber r = a + b;
        r *= b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_QNumberBigAddMul);

static void BM_BVNumberShiftTrim(benchmark::State &state)
{
    const unsigned long w = static_cast<unsigned long>(state.range(0));
    // x lies just below the top bit's value: at width 32 it is 2147483648 - 12345 = 2147471303.
    QNumber x = BVNumber::pow2(w - 1);
    x -= 12345L;
    QNumber r;
    for (auto _ : state) {
        // Shifting left by 3 pushes bits past the width, and the trim at the end brings the result
        // back to w bits. Starting from x again keeps the rounds identical.
        BVNumber::lshl(w, x, QNumber(3L), r);
        BVNumber::bit_op(r, x, BVNumber::bit_xor_l, mpz_xor, r);
        BVNumber::trim(r, w);
        benchmark::DoNotOptimize(r);
    }
}
// Widths 32 and 62 keep x within a 64-bit word; at 128 it no longer fits.
BENCHMARK(BM_BVNumberShiftTrim)->Arg(32)->Arg(62)->Arg(128);

static void BM_IEEEFloatAdd(benchmark::State &state)
{
    IEEEFloat::format f(static_cast<unsigned long>(state.range(0)), static_cast<unsigned long>(state.range(1)));
    IEEEFloat a = IEEEFloat::from_number(QNumber(1, 3), f, IEEEFloat::ROUND_NEAREST_EVEN);
    IEEEFloat b = IEEEFloat::from_number(QNumber(7, 5), f, IEEEFloat::ROUND_NEAREST_EVEN);
    for (auto _ : state) {
        // Starting from a fresh copy of a keeps the value near (1/3 + 7/5) * 7/5, about 2.43,
        // instead of growing from round to round.
        IEEEFloat r = a;
        r += b;
        r *= b;
        benchmark::DoNotOptimize(r);
    }
}
// The pairs are exponent and fraction bits: single, double, half and quadruple precision, in that
// order.
BENCHMARK(BM_IEEEFloatAdd)->Args({8, 23})->Args({11, 52})->Args({5, 10})->Args({15, 112});

static void BM_IEEEFloatFromNumber(benchmark::State &state)
{
    IEEEFloat::format f(11, 52);
    // One third has no finite binary expansion, so each conversion has to round.
    QNumber q(1, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(IEEEFloat::from_number(q, f, IEEEFloat::ROUND_NEAREST_EVEN));
    }
}
BENCHMARK(BM_IEEEFloatFromNumber);

static void BM_SoftFloat64(benchmark::State &state)
{
    // The soft-float routines take doubles as raw 64-bit patterns, not as floating-point values.
    uint64_t a = 0x3FF5555555555555ULL, b = 0x4001111111111111ULL;
    for (auto _ : state) {
        // Each call consumes the previous result, so the four operations run as one dependent
        // chain and the time covers them together.
        uint64_t r = trux::swflt::float64_mul(a, b, 0);
        r = trux::swflt::float64_div(r, b, 0);
        r = trux::swflt::float64_add(r, a, 0);
        r = trux::swflt::float64_sqrt(r, 0);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SoftFloat64);

BENCHMARK_MAIN();
