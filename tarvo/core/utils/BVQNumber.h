// Bit-level operations on integer QNumbers. An integer is read as an
// infinite two's-complement bit string: bit i of x is bit i of its two's
// complement representation, so a negative number has infinitely many
// leading ones. Results are small when they fit a signed 64-bit word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvo/core/utils/QNumber.h"

QNumber BVQNumber_pow2(unsigned long n);
// x when x >= 0, else 2^width + x.
QNumber BVQNumber_twos_complement(const QNumber& x, unsigned long width);
QNumber BVQNumber_bit_and(const QNumber& a, const QNumber& b);
QNumber BVQNumber_bit_or(const QNumber& a, const QNumber& b);
QNumber BVQNumber_bit_xor(const QNumber& a, const QNumber& b);
// -x - 1
QNumber BVQNumber_bit_complement(const QNumber& x);
// x * 2^n
QNumber BVQNumber_bit_left_shift(const QNumber& x, unsigned long n);
// floor(x / 2^n)
QNumber BVQNumber_bit_right_shift(const QNumber& x, unsigned long n);
bool BVQNumber_test_bit(const QNumber& x, unsigned long i);
void BVQNumber_set_bit(QNumber& x, unsigned long i, bool value);
// Whether |x| < 2^width, i.e. its magnitude has at most width binary digits.
bool BVQNumber_fits(const QNumber& x, unsigned long width);
// Whether x is a positive power of two (1 included); the exponent goes to
// *exponent when it is not NULL.
bool BVQNumber_is_pow2(const QNumber& x, unsigned long* exponent);
bool BVQNumber_to_long(const QNumber& x, int64_t* out);
// Index of the lowest 1 bit at or above start; SIZE_MAX when there is none.
size_t BVQNumber_scan_bit_1(const QNumber& x, size_t start);
int64_t BVQNumber_bit_and_l(int64_t a, int64_t b);
int64_t BVQNumber_bit_or_l(int64_t a, int64_t b);
int64_t BVQNumber_bit_xor_l(int64_t a, int64_t b);
// Accepts any number: bit-vector values need no extra invariant.
bool BVQNumber_check_bv(const QNumber& x);
