// Internal helpers of the integer form of IEEEFloat, shared by its source
// files: unpacking patterns into fields, the canonical special patterns and
// the one rounding routine. Values are handled as GMP integers in
// process-wide scratch storage.
#pragma once

#include "smt/numbers/ieeefloat.h"

namespace trux {
namespace fpimpl {

using format = IEEEFloat::format;

// Scratch integers shared by every integer-form operation: the first
// operand's exponent and significand (exp1, mant1), the second's (exp2,
// mant2), intermediates tmp1..tmp3, the operand patterns pat1, pat2 and the
// result pattern res. Their values between operations mean nothing.
struct TempNumProvider {
    mpz_t exp1, mant1, exp2, mant2, tmp1, tmp2, tmp3, res, pat1, pat2;
    TempNumProvider();
    ~TempNumProvider();
};
TempNumProvider &temps();

enum Class { ZERO, SUBNORMAL, NORMAL, INF, NAN_ };

// sign, biased exponent and fraction of a pattern.
void unpack_components(const format &f, mpz_srcptr bits, bool &sign, mpz_ptr bexp, mpz_ptr frac);
Class classify(const format &f, mpz_srcptr bexp, mpz_srcptr frac);
// The three special classes of a pattern in one pass over its bits: the
// lowest set bit and the first clear bit at or above m, no fields extracted.
void get_flags(const format &f, mpz_srcptr bits, bool &is_inf, bool &is_nan, bool &is_zero);
// 2^(e-1) - 1 into out.
void set_bias(const format &f, mpz_ptr out);
// Biased exponent and fraction (in place) to E and significand, for m
// fraction bits and the bias held in temps().tmp1:
// value = significand * 2^(E - m).
void get_unbiased(unsigned long m, mpz_ptr exp, mpz_ptr mant);
// A non-zero significand shifted so that its top bit is at m.
void normalise(const format &f, mpz_ptr exp, mpz_ptr mant);

void do_make_nan(const format &f, mpz_ptr out);
void do_make_inf(const format &f, bool negative, mpz_ptr out);
void make_zero(const format &f, bool negative, mpz_ptr out);
void make_max_finite(const format &f, bool negative, mpz_ptr out);

// Rounds (-1)^sign * mant * 2^(exp - m) into format f under mode and writes
// the pattern to out; exp and mant are consumed. Throws IEEEFloat::error for
// an invalid mode on an inexact result.
void round_and_pack_float(TempNumProvider &t, const format &f, unsigned mode, bool sign, mpz_ptr exp,
                          mpz_ptr mant, mpz_ptr out);

// a = a + b, or a - b when subtract, on patterns of format f (a receives the
// result pattern); uses the operand scratch integers of t.
void add_sub_float(bool subtract, TempNumProvider &t, const format &f, unsigned mode, mpz_ptr a, mpz_srcptr b);

// A shift amount as a machine word, or "reached limit on float precision".
long shift_amount(mpz_srcptr v);
[[noreturn]] void precision_limit();

} // namespace fpimpl
} // namespace trux
