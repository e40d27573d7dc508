// Internal helpers of the integer form of IEEEFloat, shared by its source
// files: unpacking patterns into fields, the canonical special patterns and
// the one rounding routine. Values are integer QNumbers in process-wide
// scratch storage, so they stay in machine words until they outgrow them.
#pragma once

#include "smt/numbers/ieeefloat.h"

namespace trux {
namespace fpimpl {

using format = IEEEFloat::format;

// Scratch integers shared by every integer-form operation: the first
// operand's exponent and significand (exp1, mant1), the second's (exp2,
// mant2), the format's bias (tmp1) and intermediates (tmp2, tmp3). Their
// values between operations mean nothing.
struct TempNumProvider {
    static QNumber exp1, mant1, exp2, mant2, tmp1, tmp2, tmp3;
};
TempNumProvider &temps();

enum Class { ZERO, SUBNORMAL, NORMAL, INF, NAN_ };

// Bits of integer QNumbers. The queries take a non-negative x; scan1 gives
// ULONG_MAX when no bit at or above from is set.
bool test_bit(const QNumber &x, unsigned long i);
unsigned long scan1(const QNumber &x, unsigned long from);
unsigned long scan0(const QNumber &x, unsigned long from);
bool is_odd(const QNumber &x);
void shift_left(QNumber &x, unsigned long n);
// floor(x / 2^n).
void shift_right(QNumber &x, unsigned long n);
void set_bit(QNumber &x, unsigned long i);
void clear_bit(QNumber &x, unsigned long i);
// 2^bits - 1 into out.
void set_all_ones(unsigned long bits, QNumber &out);
// A pattern of at most 64 bits as an integer, and the low 64 bits of one.
QNumber from_word(uint64_t w);
uint64_t low_word(const QNumber &x);

// sign, biased exponent and fraction of a pattern.
void unpack_components(const format &f, const QNumber &bits, bool &sign, QNumber &bexp, QNumber &frac);
Class classify(const format &f, const QNumber &bexp, const QNumber &frac);
// The three special classes of a pattern in one pass over its bits: the
// lowest set bit and the first clear bit at or above m, no fields extracted.
void get_flags(const format &f, const QNumber &bits, bool &is_inf, bool &is_nan, bool &is_zero);
// 2^(e-1) - 1 into out.
void set_bias(const format &f, QNumber &out);
// Biased exponent and fraction (in place) to E and significand, for m
// fraction bits and the bias held in TempNumProvider::tmp1:
// value = significand * 2^(E - m).
void get_unbiased(unsigned long m, QNumber &exp, QNumber &mant);
// A non-zero significand shifted so that its top bit is at m.
void normalise(const format &f, QNumber &exp, QNumber &mant);

void do_make_nan(const format &f, QNumber &out);
void do_make_inf(const format &f, bool negative, QNumber &out);
void make_zero(const format &f, bool negative, QNumber &out);
void make_max_finite(const format &f, bool negative, QNumber &out);

// Rounds (-1)^sign * mant * 2^(exp - m) into format f under mode and writes
// the pattern to out; exp and mant are consumed, out is none of the two.
// Throws IEEEFloat::error for an invalid mode on an inexact result.
void round_and_pack_float(TempNumProvider &t, const format &f, unsigned mode, bool sign, QNumber &exp,
                          QNumber &mant, QNumber &out);

// a = a + b, or a - b when subtract, on patterns of format f (a receives the
// result pattern); uses the operand scratch integers of t.
void add_sub_float(bool subtract, TempNumProvider &t, const format &f, unsigned mode, QNumber &a, const QNumber &b);

// A shift amount as a machine word, or "reached limit on float precision".
long shift_amount(const QNumber &v);
[[noreturn]] void precision_limit();

} // namespace fpimpl
} // namespace trux
