// QNumber, BVQNumber and BigNumber checked against GMP's own integers and
// rationals on values around the 64-bit boundaries and far beyond, with
// both representations of each operand.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/utils/BVQNumber.h"
#include "tarvo/core/utils/BigNumber.h"
#include "tarvo/core/utils/QNumber.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The small form is copied without reducing it. GMP compares rationals part by part, so a small
// number that is not in lowest terms would show up as unequal in the tests.
mpq_class to_mpq(const QNumber& n) {
  if (QNumber_big(n)) return mpq_class(n.gmp);
  mpq_class q;
  mpz_set_si(q.get_num_mpz_t(), n.num);
  mpz_set_si(q.get_den_mpz_t(), n.den);
  return q;
}

// For results that must be whole: a denominator other than 1 is recorded as a failure, yet the
// numerator is still returned.
mpz_class to_mpz(const QNumber& n) {
  mpq_class q = to_mpq(n);
  EXPECT_EQ(q.get_den(), 1);
  return q.get_num();
}

// The representation invariants every result must keep.
void expect_normal(const QNumber& n) {
  // A GMP-form number must already equal its canonical version. A small one needs a positive
  // denominator, lowest terms and a numerator other than INT64_MIN, whose negation would not fit.
  // For zero the gcd is the denominator itself, so zero must be 0/1.
  if (QNumber_big(n)) {
    mpq_class q(n.gmp);
    mpq_class c = q;
    c.canonicalize();
    EXPECT_EQ(q.get_num(), c.get_num());
    EXPECT_EQ(q.get_den(), c.get_den());
  } else {
    EXPECT_GT(n.den, 0);
    EXPECT_NE(n.num, INT64_MIN);
    EXPECT_EQ(QNumber_gcd_long(n.num, n.den), 1);
  }
}

QNumber from_mpz(const mpz_class& z, bool force_big) {
  QNumber r;
  // INT64_MIN passes this test too, but QNumber_from_long stores it in GMP form, as the small form
  // excludes it.
  if (mpz_fits_slong_p(z.get_mpz_t()))
    r = QNumber_from_long(mpz_get_si(z.get_mpz_t()));
  else
    r = QNumber_from_two_mpzs(z.get_mpz_t(), mpz_class(1).get_mpz_t());
  // Forcing the GMP form on a value that would fit the small one lets a test run the same number
  // through both representations.
  if (force_big) QNumber_make_big(r);
  return r;
}

QNumber from_mpq(const mpq_class& q, bool force_big) {
  QNumber r;
  // Both parts have to fit before the small constructor can be used; one large part is enough to
  // need GMP.
  if (mpz_fits_slong_p(q.get_num_mpz_t()) && mpz_fits_slong_p(q.get_den_mpz_t()))
    r = QNumber_from_two_longs(mpz_get_si(q.get_num_mpz_t()), mpz_get_si(q.get_den_mpz_t()));
  else
    r = QNumber_from_mpq(q.get_mpq_t());
  if (force_big) QNumber_make_big(r);
  return r;
}

// Integers that exercise every overflow path of the small form.
std::vector<mpz_class> sample_integers() {
  std::vector<mpz_class> v;
  mpz_class p63 = mpz_class(1) << 63, p64 = mpz_class(1) << 64;
  for (long x : {0L, 1L, -1L, 2L, -2L, 3L, -7L, 255L, 1L << 31, -(1L << 31), 1L << 32, 1L << 62, -(1L << 62),
                 INT64_MAX, INT64_MAX - 1, INT64_MIN + 1, INT64_MIN})
    v.emplace_back(x);
  v.push_back(p63);
  v.push_back(p64);
  v.push_back(p64 - 1);
  v.push_back(-p64);
  v.push_back(mpz_class(1) << 70);
  v.push_back(-(mpz_class(1) << 100) + 12345);
  std::mt19937_64 rng(42);
  gmp_randclass grand(gmp_randinit_default);
  grand.seed(7);
  // The cast reads the 64 random bits as signed, so about half of these are negative. Both
  // generators have fixed seeds, which keeps the samples the same on every run.
  for (int i = 0; i < 12; ++i) v.emplace_back((long)rng());
  for (int i = 0; i < 6; ++i) {
    // The widths go up to 65, 95, 125, 155, 185 and 215 bits, with every second value negated.
    mpz_class z = grand.get_z_bits(65 + i * 30);
    v.push_back(i % 2 ? mpz_class(-z) : z);
  }
  return v;
}

TEST(QNumber, IntegerArithmeticMatchesGmp) {
  auto ints = sample_integers();
  for (const auto& x : ints)
    for (const auto& y : ints)
      for (int forms = 0; forms < 4; ++forms) {
        // Bit 0 of forms forces a into GMP form and bit 1 does so for b, so 0 to 3 cover the four
        // pairings; 2, for example, is small with GMP. Values too large for the small form are in
        // GMP form in all four.
        QNumber a = from_mpz(x, forms & 1), b = from_mpz(y, forms & 2);
        SCOPED_TRACE(x.get_str() + " , " + y.get_str() + " forms " + std::to_string(forms));
        QNumber s = QNumber_operator_plus(a, b), d = QNumber_operator_minus(a, b), m = QNumber_operator_mul(a, b);
        expect_normal(s);
        expect_normal(d);
        expect_normal(m);
        EXPECT_EQ(to_mpq(s), mpq_class(x + y));
        EXPECT_EQ(to_mpq(d), mpq_class(x - y));
        EXPECT_EQ(to_mpq(m), mpq_class(x * y));
        // GMP promises only the sign of cmp, so it is reduced to -1, 0 or 1 before the comparison.
        EXPECT_EQ(QNumber_cmp(a, b), cmp(x, y) < 0 ? -1 : cmp(x, y) > 0 ? 1 : 0);
        EXPECT_EQ(QNumber_operator_equals(a, b), x == y);
        EXPECT_EQ(QNumber_operator_less_than_or_equals(a, b), x <= y);
        EXPECT_EQ(to_mpz(QNumber_gcd(a, b)), gcd(x, y));
        if (y != 0) {
          QNumber q, r;
          QNumber_divmod(a, b, &q, &r);
          mpz_class eq, er;
          // The rounding follows the representation, not the value, so the same pair can have two
          // different expected results. INT64_MIN is always in GMP form and therefore always takes
          // the floor branch.
          if (!QNumber_big(a) && !QNumber_big(b)) {
            mpz_tdiv_qr(eq.get_mpz_t(), er.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
          } else {
            mpz_fdiv_qr(eq.get_mpz_t(), er.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
          }
          EXPECT_EQ(to_mpz(q), eq);
          EXPECT_EQ(to_mpz(r), er);
          // The divisor comes first here, unlike in the division calls.
          EXPECT_EQ(QNumber_divides(b, a), mpz_divisible_p(x.get_mpz_t(), y.get_mpz_t()) != 0);
          QNumber quo = QNumber_operator_div(a, b);
          expect_normal(quo);
          mpq_class exact(x, y);
          // mpq_class does not reduce a fraction built from two integers, nor move a negative sign
          // to the numerator, and equality needs both.
          exact.canonicalize();
          EXPECT_EQ(to_mpq(quo), exact);
        }
      }
}

TEST(QNumber, RationalArithmeticMatchesGmp) {
  std::vector<mpq_class> qs;
  auto ints = sample_integers();
  // Neighbouring samples form a fraction, skipping zero denominators: the first pair is 0/1, the
  // next one 2/-2, which canonicalize turns into -1.
  for (size_t i = 0; i + 1 < ints.size(); i += 3)
    if (ints[i + 1] != 0) qs.emplace_back(ints[i], ints[i + 1]);
  for (auto& q : qs) q.canonicalize();
  // These three are already in lowest terms; INT64_MAX is odd, so it shares no factor with 2.
  qs.emplace_back(1, 3);
  qs.emplace_back(-1, 6);
  qs.emplace_back(INT64_MAX, 2);
  for (const auto& x : qs)
    for (const auto& y : qs)
      for (int forms = 0; forms < 4; ++forms) {
        QNumber a = from_mpq(x, forms & 1), b = from_mpq(y, forms & 2);
        SCOPED_TRACE(x.get_str() + " , " + y.get_str());
        QNumber s = QNumber_operator_plus(a, b), d = QNumber_operator_minus(a, b), m = QNumber_operator_mul(a, b);
        expect_normal(s);
        expect_normal(d);
        expect_normal(m);
        EXPECT_EQ(to_mpq(s), x + y);
        EXPECT_EQ(to_mpq(d), x - y);
        EXPECT_EQ(to_mpq(m), x * y);
        EXPECT_EQ(QNumber_cmp(a, b), cmp(x, y) < 0 ? -1 : cmp(x, y) > 0 ? 1 : 0);
        QNumber acc(a);
        // acc starts as a copy of a and gets a * b added in place, hence x + x * y.
        QNumber_self_addmul(acc, a, b);
        EXPECT_EQ(to_mpq(acc), x + x * y);
        if (y != 0) {
          EXPECT_EQ(to_mpq(QNumber_operator_div(a, b)), x / y);
        }
      }
  for (const auto& x : qs) {
    QNumber a = from_mpq(x, false);
    mpz_class fl;
    // Floor rounds towards minus infinity, so -1/6 gives -1 and not 0.
    mpz_fdiv_q(fl.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    EXPECT_EQ(to_mpz(QNumber_floor(a)), fl);
    EXPECT_EQ(to_mpq(QNumber_abs(a)), abs(x));
    EXPECT_EQ(to_mpq(QNumber_neg(a)), -x);
    if (x != 0) {
      EXPECT_EQ(to_mpq(QNumber_inv(a)), 1 / x);
    }
  }
}

TEST(QNumber, BoundaryForms) {
  // INT64_MAX + 1 leaves the small form and the result stays there.
  QNumber max = QNumber_from_long(INT64_MAX), one = QNumber_from_long(1);
  QNumber p63 = QNumber_operator_plus(max, one);
  EXPECT_TRUE(QNumber_big(p63));
  QNumber back = QNumber_operator_minus(p63, one);
  // The value fits the small form again, but results are not demoted; equality still has to hold
  // across the two forms.
  EXPECT_TRUE(QNumber_big(back));
  EXPECT_TRUE(QNumber_operator_equals(back, max));

  QNumber min = QNumber_from_long(INT64_MIN);
  EXPECT_TRUE(QNumber_big(min));
  char* text = QNumber_print_integer(min, 10);
  EXPECT_STREQ(text, "-9223372036854775808");
  MMfree(text);

  // The common factor 2 is divided out and the sign moves to the numerator: 6/-4 becomes -3/2. In
  // the same way 0/-5 becomes 0/1.
  QNumber f = QNumber_from_two_longs(6, -4);
  EXPECT_EQ(f.num, -3);
  EXPECT_EQ(f.den, 2);
  QNumber half = QNumber_operator_plus(QNumber_from_two_longs(1, 3), QNumber_from_two_longs(1, 6));
  EXPECT_EQ(half.num, 1);
  EXPECT_EQ(half.den, 2);
  QNumber z = QNumber_from_two_longs(0, -5);
  EXPECT_EQ(z.den, 1);

  // Small divmod truncates, a GMP-form operand switches to floor division.
  QNumber q, r, m7 = QNumber_from_long(-7), two = QNumber_from_long(2);
  // Truncation gives -7 = 2 * (-3) - 1, while floor division gives -7 = 2 * (-4) + 1, with a
  // remainder that has the sign of the divisor.
  QNumber_divmod(m7, two, &q, &r);
  EXPECT_EQ(to_mpz(q), -3);
  EXPECT_EQ(to_mpz(r), -1);
  QNumber_make_big(m7);
  QNumber_divmod(m7, two, &q, &r);
  EXPECT_EQ(to_mpz(q), -4);
  EXPECT_EQ(to_mpz(r), 1);

  EXPECT_EQ(to_mpz(QNumber_gcd(QNumber_from_long(-12), QNumber_from_long(0))), 12);
  int out = 0;
  // The conversion succeeds only for whole values in the range of int; 2^40 is too large and 1/2
  // is not whole.
  EXPECT_TRUE(QNumber_self_to_int(QNumber_from_long(-5), &out));
  EXPECT_EQ(out, -5);
  EXPECT_FALSE(QNumber_self_to_int(QNumber_from_long(1L << 40), &out));
  EXPECT_FALSE(QNumber_self_to_int(QNumber_from_two_longs(1, 2), &out));

  // Only a small zero multiplier demotes a product to the small zero; a
  // small zero times a GMP-form number is computed in GMP and stays there.
  QNumber zero = QNumber_from_long(0);
  EXPECT_FALSE(QNumber_big(QNumber_operator_mul(p63, zero)));
  QNumber zero_times_big = QNumber_operator_mul(zero, p63);
  EXPECT_TRUE(QNumber_big(zero_times_big));
  EXPECT_EQ(QNumber_sgn(zero_times_big), 0);
  EXPECT_TRUE(QNumber_operator_equals(zero_times_big, zero));

  // Setting bit 63 or higher of a small number goes to the GMP form, even
  // where the value stays; clearing it of a non-negative one changes nothing.
  QNumber minus_one = QNumber_from_long(-1);
  // In two's complement -1 has every bit set, so setting bit 63 changes the form but not the
  // value.
  BVQNumber_set_bit(minus_one, 63, true);
  EXPECT_TRUE(QNumber_big(minus_one));
  EXPECT_EQ(to_mpz(minus_one), -1);
  QNumber five = QNumber_from_long(5);
  BVQNumber_set_bit(five, 70, false);
  EXPECT_FALSE(QNumber_big(five));
  EXPECT_EQ(to_mpz(five), 5);

  // Copies are deep: changing one leaves the other alone.
  QNumber big = QNumber_operator_plus(max, max), copy = QNumber_from_other(big);
  QNumber_self_neg(big);
  EXPECT_EQ(QNumber_sgn(copy), 1);
  // Dropping the GMP storage leaves a small zero behind, not the earlier value.
  QNumber_clean_gmp(copy);
  EXPECT_FALSE(QNumber_big(copy));
  EXPECT_EQ(QNumber_sgn(copy), 0);
}

TEST(QNumber, OverflowHelpers) {
  struct Case {
    char op;
    int64_t a, b;
    bool overflow;
  };
  // The lower limit is INT64_MIN + 1, so a sum or difference that lands on INT64_MIN counts as
  // overflow although it fits 64 bits. 2^32 * 2^31 = 2^63 is just past the upper limit, and
  // division by zero is reported as overflow too.
  const Case cases[] = {
      {'+', INT64_MAX, 1, true},   {'+', INT64_MIN + 1, -1, true}, {'+', INT64_MAX, -1, false},
      {'-', INT64_MIN + 1, 1, true}, {'-', 0, INT64_MAX, false},   {'-', -2, INT64_MAX, true},
      {'*', 1L << 32, 1L << 31, true}, {'*', INT64_MAX, -1, false}, {'*', 3, 5, false},
      {'/', INT64_MIN, -1, true},  {'/', 7, 0, true},              {'/', -7, 2, false},
  };
  for (const auto& c : cases) {
    // The marker value shows that an overflowing operation leaves its output untouched.
    int64_t out = 12345;
    bool ov = c.op == '+'   ? QNumber_add_overflow(&out, c.a, c.b)
              : c.op == '-' ? QNumber_sub_overflow(&out, c.a, c.b)
              : c.op == '*' ? QNumber_mul_overflow(&out, c.a, c.b)
                            : QNumber_div_overflow(&out, c.a, c.b);
    EXPECT_EQ(ov, c.overflow) << c.a << c.op << c.b;
    if (ov) {
      EXPECT_EQ(out, 12345);
    }
  }
}

TEST(QNumber, TextRoundTrip) {
  for (const auto& x : sample_integers())
    for (int base : {2, 8, 10, 16, 36})
      for (bool big : {false, true}) {
        QNumber a = from_mpz(x, big);
        char* text = QNumber_print_integer(a, base);
        std::string expect = x.get_str(base);
        // GMP writes digits above 9 in lower case for these bases, while QNumber prints them in
        // upper case.
        for (char& c : expect) c = (char)toupper((unsigned char)c);
        EXPECT_EQ(std::string(text), expect);
        // Starts from an unrelated value, so that the equality below holds only if the parser
        // really stored its result.
        QNumber back = QNumber_from_long(99);
        EXPECT_EQ(QNumber_integer_from_string(text, base, &back), 0);
        EXPECT_TRUE(QNumber_operator_equals(back, a));
        MMfree(text);
      }
  QNumber keep = QNumber_from_long(5);
  // A null text, trailing characters and a digit outside the base each return -1, and the target
  // keeps its old value 5.
  EXPECT_EQ(QNumber_integer_from_string(nullptr, 10, &keep), -1);
  EXPECT_EQ(QNumber_integer_from_string("12x", 10, &keep), -1);
  EXPECT_EQ(QNumber_integer_from_string("2", 2, &keep), -1);
  EXPECT_EQ(to_mpz(keep), 5);
  // ULLONG_MAX is above INT64_MAX, so it can only be held in GMP form and must not turn into -1.
  QNumber u = QNumber_make_number_from_unsigned_long_long(ULLONG_MAX);
  EXPECT_TRUE(QNumber_big(u));
  EXPECT_EQ(to_mpz(u), (mpz_class(1) << 64) - 1);
}

TEST(BVQNumber, BitOperationsMatchGmp) {
  auto ints = sample_integers();
  for (const auto& x : ints) {
    for (bool big : {false, true}) {
      QNumber a = from_mpz(x, big);
      SCOPED_TRACE(x.get_str() + (big ? " big" : " small"));
      // In unbounded two's complement the complement of x is -x - 1.
      EXPECT_EQ(to_mpz(BVQNumber_bit_complement(a)), mpz_class(~x));
      // The positions crowd around 63, where the small form runs out, and 130 lies beyond two
      // machine words.
      for (unsigned long n : {0UL, 1UL, 5UL, 31UL, 62UL, 63UL, 64UL, 65UL, 130UL}) {
        QNumber l = BVQNumber_bit_left_shift(a, n), r = BVQNumber_bit_right_shift(a, n);
        expect_normal(l);
        expect_normal(r);
        EXPECT_EQ(to_mpz(l), mpz_class(x << n));
        mpz_class fr;
        // A right shift rounds towards minus infinity: -7 shifted by 1 gives -4, as an arithmetic
        // shift does.
        mpz_fdiv_q_2exp(fr.get_mpz_t(), x.get_mpz_t(), n);
        EXPECT_EQ(to_mpz(r), fr);
        EXPECT_EQ(BVQNumber_test_bit(a, n), mpz_tstbit(x.get_mpz_t(), n) != 0);
        mpz_class mag = abs(x);
        // The fit is judged by magnitude, without room for a sign, so -7 fits in 3 bits. Zero fits
        // even in 0 bits; it is tested apart because mpz_sizeinbase reports 1 for it.
        EXPECT_EQ(BVQNumber_fits(a, n), mag == 0 || mpz_sizeinbase(mag.get_mpz_t(), 2) <= n);
        for (bool v : {false, true}) {
          // set_bit changes its argument, so each round works on a fresh copy.
          QNumber s(a);
          BVQNumber_set_bit(s, n, v);
          expect_normal(s);
          mpz_class e = x;
          if (v)
            mpz_setbit(e.get_mpz_t(), n);
          else
            mpz_clrbit(e.get_mpz_t(), n);
          EXPECT_EQ(to_mpz(s), e);
        }
        size_t scan = BVQNumber_scan_bit_1(a, n);
        mp_bitcnt_t es = mpz_scan1(x.get_mpz_t(), n);
        // GMP marks "no set bit from here on" with all ones; the tested function reports that as
        // SIZE_MAX. It happens for non-negative numbers once n is past their top bit.
        EXPECT_EQ(scan, es == ~(mp_bitcnt_t)0 ? SIZE_MAX : (size_t)es);
        // The encoding is checked only for negative numbers whose magnitude fits in n bits. For -7
        // and n = 5 it is 32 - 7 = 25.
        if (x < 0 && mpz_sizeinbase(x.get_mpz_t(), 2) <= n) {
          EXPECT_EQ(to_mpz(BVQNumber_twos_complement(a, n)), (mpz_class(1) << n) + x);
        }
      }
      unsigned long e = 0;
      // The sign test is needed because a negative number has endlessly many set bits and is no
      // power of two.
      bool pow2 = x > 0 && mpz_popcount(x.get_mpz_t()) == 1;
      EXPECT_EQ(BVQNumber_is_pow2(a, &e), pow2);
      if (pow2) {
        EXPECT_EQ(e, mpz_scan1(x.get_mpz_t(), 0));
      }
      int64_t lv = 0;
      // This goes by value and not by form: INT64_MIN is held in GMP form and still has to
      // convert.
      EXPECT_EQ(BVQNumber_to_long(a, &lv), mpz_fits_slong_p(x.get_mpz_t()) != 0);
    }
    for (const auto& y : ints) {
      // First a small operand, where x fits, meets a GMP one; the second pass below keeps both
      // small where possible, and its result must also be normal.
      QNumber a = from_mpz(x, false), b = from_mpz(y, true);
      EXPECT_EQ(to_mpz(BVQNumber_bit_and(a, b)), mpz_class(x & y));
      EXPECT_EQ(to_mpz(BVQNumber_bit_or(a, b)), mpz_class(x | y));
      EXPECT_EQ(to_mpz(BVQNumber_bit_xor(a, b)), mpz_class(x ^ y));
      QNumber c = from_mpz(y, false), andc = BVQNumber_bit_and(a, c);
      expect_normal(andc);
      EXPECT_EQ(to_mpz(andc), mpz_class(x & y));
    }
  }
  EXPECT_EQ(to_mpz(BVQNumber_twos_complement(QNumber_from_long(-1), 8)), 255);
  EXPECT_EQ(BVQNumber_scan_bit_1(QNumber_from_long(0), 0), SIZE_MAX);
  EXPECT_TRUE(BVQNumber_fits(QNumber_from_long(255), 8));
  EXPECT_FALSE(BVQNumber_fits(QNumber_from_long(256), 8));
  // 2^63 is one more than INT64_MAX, so 62 is the highest power that stays small.
  EXPECT_TRUE(QNumber_big(BVQNumber_pow2(63)));
  EXPECT_FALSE(QNumber_big(BVQNumber_pow2(62)));
}

TEST(BigNumber, HandlesAndConversions) {
  // The largest 64-bit value, 2^64 - 1, is above the small range but still converts to unsigned
  // long long.
  BigNumber* m = BigNumber_max_unsigned_int(64);
  unsigned long long u = 0;
  EXPECT_TRUE(BigNumber_to_unsigned_long_long(m, &u));
  EXPECT_EQ(u, ULLONG_MAX);
  char* text = BigNumber_print_as_number(m, 10);
  EXPECT_STREQ(text, "18446744073709551615");
  MMfree(text);

  BigNumber* one = BigNumber_make_number_from_long(1);
  BigNumber* p64 = BigNumber_plus(m, one);
  EXPECT_FALSE(BigNumber_to_unsigned_long_long(p64, &u));
  // 1 - 2^64 is negative and too large for the small form, so the conversion refuses it, while the
  // small -1 further down gives its bit pattern.
  BigNumber* neg = BigNumber_minus(one, p64);
  EXPECT_FALSE(BigNumber_to_unsigned_long_long(neg, &u));  // GMP form, negative
  BigNumber* minus1 = BigNumber_make_number_from_long(-1);
  EXPECT_TRUE(BigNumber_to_unsigned_long_long(minus1, &u));  // small: the pattern
  EXPECT_EQ(u, ULLONG_MAX);

  BigNumber* c = BigNumber_copy(p64);
  EXPECT_FALSE(BigNumber_identity(c, p64));
  EXPECT_TRUE(BigNumber_equal(c, p64));
  EXPECT_TRUE(BigNumber_less_than(m, c));
  // 2^64 has bit 0 clear, so setting it in the copy shows whether the two handles share storage.
  BigNumber_set_bit(c, 0, true);
  EXPECT_TRUE(BigNumber_test_bit(c, 0));
  EXPECT_FALSE(BigNumber_test_bit(p64, 0));

  // divmod writes into existing numbers, so q and r must be created first.
  BigNumber* q = BigNumber_make_number_from_long(0);
  BigNumber* r = BigNumber_make_number_from_long(0);
  BigNumber* seven = BigNumber_make_number_from_long(7);
  BigNumber* two = BigNumber_make_number_from_long(2);
  BigNumber_divmod(seven, two, q, r);
  char* qt = BigNumber_print_as_number(q, 16);
  EXPECT_STREQ(qt, "3");
  MMfree(qt);

  BigNumber* parsed = BigNumber_make_number_from_long(9);
  EXPECT_EQ(BigNumber_assign_number_from_string("ff", nullptr, 16, parsed), 1);
  // Here 1 means success and 0 failure, unlike the 0 and -1 of QNumber_integer_from_string. The
  // bad digit g leaves parsed at 255, which the text below confirms.
  EXPECT_EQ(BigNumber_assign_number_from_string("fg", nullptr, 16, parsed), 0);
  char* pt = BigNumber_print_as_number(parsed, 16);
  EXPECT_STREQ(pt, "FF");
  MMfree(pt);
  // 255 takes exactly 8 bits.
  EXPECT_TRUE(BigNumber_does_integer_fit_into_number_of_bits(parsed, 8));
  EXPECT_FALSE(BigNumber_does_integer_fit_into_number_of_bits(parsed, 7));

  // Every handle, results of arithmetic included, belongs to the test and is freed once.
  for (BigNumber* b : {m, one, p64, neg, minus1, c, q, r, seven, two, parsed}) BigNumber_free_number(b);
}

}  // namespace
