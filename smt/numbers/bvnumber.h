// Bit-vector arithmetic on integer QNumbers. A bit-vector value of width w is
// an integer in [0, 2^w); the width is never stored, every caller passes it.
// Bitwise operations follow two's-complement semantics on unbounded integers.
// Results are normalised QNumbers: small form whenever the value fits a word,
// so the word paths never touch GMP.
#pragma once

#include "smt/utils/qnumber.h"

namespace trux {

class BVNumber {
public:
    static QNumber pow2(unsigned long n);
    static void pow2(unsigned long n, QNumber &out);
    // Sets bit i of x to b.
    static void set_bit(QNumber &x, unsigned long i, bool b);
    // out = x * 2^n, not reduced to any width.
    static void bit_left_shift(const QNumber &x, unsigned long n, QNumber &out);
    // floor(x / 2^n).
    static QNumber bit_right_shift(const QNumber &x, unsigned long n);
    static void bit_right_shift(const QNumber &x, unsigned long n, QNumber &out);
    // x := x mod 2^w.
    static void trim(QNumber &x, unsigned long w);

    using WordOp = long (*)(long, long);
    using GmpOp = void (*)(mpz_ptr, mpz_srcptr, mpz_srcptr);
    // out = a OP b bitwise: the word operation when both operands are small,
    // the GMP operation (on the numerators) otherwise.
    template <class WordFn, class GmpFn>
    static void bit_op(const QNumber &a, const QNumber &b, WordFn word_op, GmpFn gmp_op,
                       QNumber &out)
    {
        long va, vb;
        if (a.is_small() && a.get_long(&va) && b.is_small() && b.get_long(&vb)) {
            out = word_op(va, vb);
            out.self_shrink();
            return;
        }
        mpz_ptr za = gmp_scratch(0);
        mpz_ptr zb = gmp_scratch(1);
        a.get_mpz_num(za);
        b.get_mpz_num(zb);
        gmp_op(za, za, zb);
        out.set_mpz(za);
    }
    static long bit_and_l(long a, long b) { return a & b; }
    static long bit_or_l(long a, long b) { return a | b; }
    static long bit_xor_l(long a, long b) { return a ^ b; }

    // Negation modulo 2^w.
    static QNumber neg(unsigned long w, const QNumber &x);
    // A signed value mapped to its w-bit unsigned form.
    static QNumber twos_complement(const QNumber &x, unsigned long w);
    // Logical shifts at width w by a shift amount of any size.
    static void lshl(unsigned long w, QNumber x, QNumber s, QNumber &out);
    static void lshr(unsigned long w, QNumber x, QNumber s, QNumber &out);
    // Leading zero bits of each byte value.
    static const unsigned char count_tbl[256];

    // Leading zero bits of x inside a field of w bits (0 when x does not fit).
    static unsigned long count_leading_zeros(const QNumber &x, unsigned long w)
    {
        long v;
        if (!x.is_small() || !x.get_long(&v)) {
            return count_leading_zeros_big(x, w);
        }
        // Halve the word while its top part is zero, then look the top byte up.
        unsigned long u = static_cast<unsigned long>(v);
        unsigned long clz64 = 0;
        if ((u >> 32) == 0) {
            clz64 += 32;
            u <<= 32;
        }
        if ((u >> 48) == 0) {
            clz64 += 16;
            u <<= 16;
        }
        if ((u >> 56) == 0) {
            clz64 += 8;
            u <<= 8;
        }
        clz64 += count_tbl[u >> 56];
        if (w < 64) {
            return clz64 >= 64 - w ? clz64 - (64 - w) : 0;
        }
        return clz64 + (w - 64);
    }

private:
    // The rational type's shared scratch integers 0 and 1.
    static mpz_ptr gmp_scratch(int i);
    static unsigned long count_leading_zeros_big(const QNumber &x, unsigned long w);
};

} // namespace trux
