// Word numbers: every operator on widths 1 to 64 (and a few wider ones)
// against a reference written directly from the definitions with GMP
// integers, the text forms in every base, the parser's accepted forms and
// errors, and interning.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"

namespace {

// Gives each test a fresh environment with the word number package running. The word numbers used
// by the tests come from mgr and are not freed one by one.
class WordNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env = TarvoEnv_create();
    WordNumber_init(env);
    // WordNumber_init puts the manager into the environment, so it is fetched from there and not
    // created by the test.
    mgr = WORD_NUMBER_MGR(TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR));
    ASSERT_NE(mgr, nullptr);
  }
  void TearDown() override {
    // Quitting must also take the manager out of the environment, which therefore has to outlive
    // this call.
    WordNumber_quit(env);
    EXPECT_EQ(TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR), nullptr);
    TarvoEnv_destroy(env);
  }

  // For texts that must be accepted. A refusal is recorded as a failure with the parser's message,
  // and null is returned to the caller.
  WordNumber_ptr parse(const char* text) {
    const char* err = nullptr;
    WordNumber_ptr w = WordNumberMgr_parsed_string_to_word_number(mgr, text, &err);
    EXPECT_NE(w, nullptr) << text << ": " << (err ? err : "");
    return w;
  }

  // The interned word number of (width, value), via the hex digit reader.
  WordNumber_ptr make(const mpz_class& value, int width) {
    // The value must lie in 0 to 2^width - 1, since the digit reader takes no sign and refuses a
    // value that is too wide. Callers reduce it first.
    WordNumber_ptr w = WordNumberMgr_sized_string_to_word_number(mgr, value.get_str(16).c_str(), 16, width);
    EXPECT_NE(w, nullptr);
    return w;
  }

  TarvoEnv_ptr env = nullptr;
  WordNumberMgr_ptr mgr = nullptr;
};

/* --------------------------------------------------- reference model */

mpz_class pow2(unsigned long n) { return mpz_class(1) << n; }

// Reduces modulo 2^w by rounding down, so the result is never negative: 300 at width 8 gives 44,
// and -1 gives 255.
mpz_class red(const mpz_class& x, unsigned long w) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), x.get_mpz_t(), w);
  return r;
}

// Two's complement reading of a w-bit pattern.
mpz_class sx(const mpz_class& a, unsigned long w) { return a >= pow2(w - 1) ? mpz_class(a - pow2(w)) : a; }

// Rounds toward zero, as signed word division does: -7 / 2 is -3, while rounding down would give
// -4.
mpz_class tdiv(const mpz_class& a, const mpz_class& b) {
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return q;
}

// Fits tdiv: the remainder takes the sign of the dividend, so -7 by 2 gives -1, and -3 * 2 - 1 is
// -7.
mpz_class trem(const mpz_class& a, const mpz_class& b) {
  mpz_class r;
  mpz_tdiv_r(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

std::string expected_hex(const mpz_class& v, int w) {
  std::string d = v.get_str(16);
  // GMP writes lower-case hex digits, but word numbers print capitals. Leading zeros are absent in
  // both, so 15 at width 8 is 0uh8_F.
  for (char& c : d) c = (char)toupper((unsigned char)c);
  return "0uh" + std::to_string(w) + "_" + d;
}

std::vector<mpz_class> sample_values(int w, std::mt19937_64& rng) {
  // The borders where carries and signs change: the ends of the unsigned range and the values
  // around the sign bit.
  std::vector<mpz_class> v = {0, 1, 2, pow2(w) - 1, pow2(w) - 2, pow2(w - 1), pow2(w - 1) - 1, pow2(w - 1) + 1};
  gmp_randclass grand(gmp_randinit_default);
  // The GMP generator takes its seed from rng, so each width gets other samples, yet each run
  // repeats them.
  grand.seed((unsigned long)rng());
  for (int i = 0; i < 4; ++i) v.push_back(grand.get_z_bits(w));
  // Narrow widths need this: at width 1 the value 2 does not fit and becomes 0.
  for (auto& x : v) x = red(x, w);
  // unique drops only neighbours that are equal, so the values have to be sorted first. At width 1
  // just 0 and 1 remain.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::vector<int> sweep_widths() {
  std::vector<int> ws;
  for (int w = 1; w <= 64; ++w) ws.push_back(w);
  // These widths need more than 64 bits; 65 and 129 lie just past a multiple of 64.
  for (int w : {65, 100, 128, 129, 200}) ws.push_back(w);
  return ws;
}

/* ------------------------------------------------------ operators */

TEST_F(WordNumberTest, OperatorsMatchReference) {
  std::mt19937_64 rng(2024);
  for (int w : sweep_widths()) {
    const unsigned long uw = (unsigned long)w;
    auto values = sample_values(w, rng);
    // Compares an operator result with the reference, first as text, which shows width and value
    // on failure, and then by pointer. rw is the width of the result, which differs from w for
    // extension, selection and concatenation.
    auto check = [&](const char* op, WordNumber_ptr got, const mpz_class& ref, int rw, const mpz_class& a,
                     const mpz_class& b) {
      // Stops only this check, not the whole test, and keeps a null result away from the printing
      // below.
      ASSERT_NE(got, nullptr);
      std::string g = WordNumber_to_based_string(got, 16, false);
      EXPECT_EQ(g, expected_hex(ref, rw)) << op << " w=" << w << " a=" << a.get_str(16) << " b=" << b.get_str(16);
      // make looks up the same width and value, so an equal pointer proves that the operator
      // returned the shared object.
      EXPECT_EQ(got, make(ref, rw)) << op << " not interned";
    };
    for (const auto& a : values) {
      WordNumber_ptr wa = make(a, w);
      ASSERT_EQ(WordNumber_get_width(wa), w);
      const mpz_class none = 0;
      check("uminus", WordNumberMgr_unary_minus(mgr, wa), red(-a, uw), w, a, none);
      // Subtracting from all ones flips each bit: at width 4, 15 - 9 = 6, or 1001 to 0110.
      check("not", WordNumberMgr_not(mgr, wa), pow2(uw) - 1 - a, w, a, none);
      // Shifting by 0 must change nothing, and shifting by the full width must push out all bits.
      for (int n : {0, 1, w / 2, w - 1, w}) {
        check("lshift", WordNumberMgr_left_shift(mgr, wa, n), red(a << n, uw), w, a, n);
        check("urshift", WordNumberMgr_unsigned_right_shift(mgr, wa, n), a >> n, w, a, n);
        mpz_class ar;
        // Dividing by 2^n and rounding down is what an arithmetic shift does: 1000 at width 4 is
        // -8, by 2 places it gives -2, and red turns that into 1110.
        mpz_fdiv_q_2exp(ar.get_mpz_t(), sx(a, uw).get_mpz_t(), (unsigned long)n);
        check("srshift", WordNumberMgr_signed_right_shift(mgr, wa, n), red(ar, uw), w, a, n);
      }
      // Counts below zero, at the width and beyond it are allowed for rotation, unlike the shift
      // counts tried above.
      for (int n : {-w - 1, -1, 0, 1, w - 1, w, w + 1, 2 * w + 3}) {
        // In C++ the remainder takes the sign of n, so k is not above 0 for negative counts, and
        // the reference leaves the word as it is. At width 4, n = 5 gives k = 1.
        int k = n % w;
        mpz_class l = a, r = a;
        if (k > 0) {
          // The bits pushed out at one end come back at the other: 1001 rotated left by 1 gives
          // 10010 | 1, cut to 0011.
          l = red((a << k) | (a >> (w - k)), uw);
          r = red((a >> k) | (a << (w - k)), uw);
        }
        check("lrotate", WordNumberMgr_left_rotate(mgr, wa, n), l, w, a, n);
        check("rrotate", WordNumberMgr_right_rotate(mgr, wa, n), r, w, a, n);
      }
      for (int n : {0, 1, 7, 64}) {
        // The signed value is reduced at the new width, which fills the upper bits with the sign:
        // 1000 at width 4 is -8, and extended by 1 it is 11000.
        check("sext", WordNumberMgr_signed_extend(mgr, wa, n), red(sx(a, uw), uw + n), w + n, a, n);
        check("uext", WordNumberMgr_unsigned_extend(mgr, wa, n), a, w + n, a, n);
      }
      // Both bit positions are included, so the result has h - l + 1 bits. At width 8 the last
      // pair is bits 4 to 2, three bits.
      for (auto [h, l] : {std::pair{w - 1, 0}, {w - 1, w - 1}, {0, 0}, {w / 2, w / 4}}) {
        check("select", WordNumberMgr_bit_select(mgr, wa, h, l), red(a >> l, (unsigned long)(h - l + 1)), h - l + 1,
              a, h);
      }
      EXPECT_EQ(WordNumber_get_sign(wa), mpz_tstbit(a.get_mpz_t(), uw - 1) != 0);
      EXPECT_EQ(WordNumber_is_zero(wa), a == 0);
      // A bit position beyond the width is allowed and reads as 0.
      for (int bit : {0, w / 2, w - 1, w + 3}) {
        EXPECT_EQ(WordNumber_get_bit(wa, bit), mpz_tstbit(a.get_mpz_t(), bit) != 0);
      }
      // A value that does not fit in 64 bits is reported as UINT64_MAX and not cut to its low
      // bits.
      uint64_t expect_u = a >= pow2(64) ? UINT64_MAX : (uint64_t)mpz_get_ui(a.get_mpz_t());
      EXPECT_EQ(WordNumber_get_unsigned_value(wa), expect_u);
      // The signed reading is compared only where it surely fits in an int64_t.
      if (w <= 64) {
        EXPECT_EQ(WordNumber_get_signed_value(wa), (int64_t)mpz_get_si(sx(a, uw).get_mpz_t()));
      }

      // Each sample meets each other one, itself included, so equal operands are covered as well.
      for (const auto& b : values) {
        WordNumber_ptr wb = make(b, w);
        check("plus", WordNumberMgr_plus(mgr, wa, wb), red(a + b, uw), w, a, b);
        check("minus", WordNumberMgr_minus(mgr, wa, wb), red(a - b, uw), w, a, b);
        check("times", WordNumberMgr_times(mgr, wa, wb), red(a * b, uw), w, a, b);
        check("and", WordNumberMgr_and(mgr, wa, wb), a & b, w, a, b);
        check("or", WordNumberMgr_or(mgr, wa, wb), a | b, w, a, b);
        check("xor", WordNumberMgr_xor(mgr, wa, wb), a ^ b, w, a, b);
        // On GMP integers ~x is -x - 1, a negative number, so red is needed to get back to w bits:
        // for equal operands it turns -1 into all ones.
        check("xnor", WordNumberMgr_xnor(mgr, wa, wb), red(~(a ^ b), uw), w, a, b);
        check("iff", WordNumberMgr_iff(mgr, wa, wb), red(~(a ^ b), uw), w, a, b);
        check("implies", WordNumberMgr_implies(mgr, wa, wb), red(~a | b, uw), w, a, b);
        // The first operand forms the upper half and the result is twice as wide.
        check("concat", WordNumberMgr_concatenate(mgr, wa, wb), (a << w) + b, 2 * w, a, b);
        // Zero divisors are left out, because the GMP reference itself cannot divide by zero.
        if (b != 0) {
          check("udiv", WordNumberMgr_unsigned_divide(mgr, wa, wb), a / b, w, a, b);
          check("umod", WordNumberMgr_unsigned_mod(mgr, wa, wb), a % b, w, a, b);
          // The smallest value divided by -1 leaves the signed range and wraps: at width 4, -8 /
          // -1 = 8, which is the pattern of -8 again.
          check("sdiv", WordNumberMgr_signed_divide(mgr, wa, wb), red(tdiv(sx(a, uw), sx(b, uw)), uw), w, a, b);
          check("smod", WordNumberMgr_signed_mod(mgr, wa, wb), red(trem(sx(a, uw), sx(b, uw)), uw), w, a, b);
        }
        EXPECT_EQ(WordNumber_equal(wa, wb), a == b);
        EXPECT_EQ(WordNumber_not_equal(wa, wb), a != b);
        EXPECT_EQ(WordNumber_unsigned_less(wa, wb), a < b);
        EXPECT_EQ(WordNumber_unsigned_less_or_equal(wa, wb), a <= b);
        EXPECT_EQ(WordNumber_unsigned_greater(wa, wb), a > b);
        EXPECT_EQ(WordNumber_unsigned_greater_or_equal(wa, wb), a >= b);
        // The signed comparisons must follow these readings: at width 8 the pattern 255 is -1 and
        // so below 1.
        mpz_class sa = sx(a, uw), sb = sx(b, uw);
        EXPECT_EQ(WordNumber_signed_less(wa, wb), sa < sb);
        EXPECT_EQ(WordNumber_signed_less_or_equal(wa, wb), sa <= sb);
        EXPECT_EQ(WordNumber_signed_greater(wa, wb), sa > sb);
        EXPECT_EQ(WordNumber_signed_greater_or_equal(wa, wb), sa >= sb);
        // The flag chooses the signed order. At width 8 the signed maximum of 255 and 1 is 1,
        // because 255 stands for -1.
        EXPECT_EQ(WordNumber_max(wa, wb, true), sa < sb ? wb : wa);
        EXPECT_EQ(WordNumber_min(wa, wb, false), a < b ? wa : wb);
      }
    }
  }
}

TEST_F(WordNumberTest, OperatorExamples) {
  WordNumber_ptr s7 = parse("0sd8_7"), two = parse("0sd8_2");
  // Minus seven is the pattern 249 at width 8. Divided by 2 it gives -3 with remainder -1, as the
  // two signed results below show.
  WordNumber_ptr m7 = WordNumberMgr_unary_minus(mgr, s7);
  EXPECT_EQ(WordNumberMgr_unsigned_divide(mgr, parse("0ud8_7"), parse("0ud8_2")), parse("0ud8_3"));
  EXPECT_STREQ(WordNumber_to_based_string(WordNumberMgr_signed_divide(mgr, m7, two), 10, true), "-0sd8_3");
  EXPECT_STREQ(WordNumber_to_based_string(WordNumberMgr_signed_mod(mgr, m7, two), 10, true), "-0sd8_1");

  WordNumber_ptr r = parse("0ub4_1001");
  // The result is 0011, but leading zeros are not printed.
  EXPECT_STREQ(WordNumber_to_based_string(WordNumberMgr_left_rotate(mgr, r, 1), 2, false), "0ub4_11");
  EXPECT_EQ(WordNumberMgr_left_rotate(mgr, r, 5), parse("0ub4_0011"));
  EXPECT_EQ(WordNumberMgr_left_rotate(mgr, r, -1), r);
  EXPECT_EQ(WordNumberMgr_signed_right_shift(mgr, parse("0sb4_1000"), 2), parse("0ub4_1110"));
  EXPECT_EQ(WordNumberMgr_signed_integer_to_word_number(mgr, -1, 8), parse("0ud8_255"));
  // The most negative 64-bit integer has no positive counterpart in int64_t, so it checks that the
  // conversion does not depend on negating it there.
  EXPECT_EQ(WordNumberMgr_signed_integer_to_word_number(mgr, INT64_MIN, 64), WordNumberMgr_min_signed_value(mgr, 64));
  EXPECT_EQ(WordNumberMgr_max_unsigned_value(mgr, 64), parse("0uh64_FFFFFFFFFFFFFFFF"));
  // One signed bit covers only -1 and 0, so the greatest value is 0.
  EXPECT_EQ(WordNumberMgr_max_signed_value(mgr, 1), parse("0ub1_0"));
  EXPECT_EQ(WordNumberMgr_min_signed_value(mgr, 8), parse("0uh8_80"));
  EXPECT_EQ(WordNumberMgr_integer_to_word_number(mgr, UINT64_MAX, 64), WordNumberMgr_max_unsigned_value(mgr, 64));

  // Minus with a narrower subtrahend: b is negated at its own width.
  EXPECT_EQ(WordNumberMgr_minus(mgr, parse("0ud8_5"), parse("0ud4_1")), parse("0ud8_20"));

  // Equal values of different widths: distinct objects, equal values; ties
  // of max and min pick a and b respectively.
  WordNumber_ptr w8 = WordNumberMgr_integer_to_word_number(mgr, 5, 8);
  WordNumber_ptr w16 = WordNumberMgr_integer_to_word_number(mgr, 5, 16);
  EXPECT_NE(w8, w16);
  EXPECT_TRUE(WordNumber_equal(w8, w16));
  EXPECT_EQ(WordNumber_max(w8, w16, false), w8);
  EXPECT_EQ(WordNumber_min(w8, w16, false), w16);
  EXPECT_EQ(WordNumberMgr_normalize_word_number(mgr, w8), w8);
  // This word number was made from an integer, so there is no source text to return.
  EXPECT_EQ(WordNumber_get_parsed_string(w8), nullptr);
}

TEST_F(WordNumberTest, ValuePairsAreNotInterned) {
  WordNumber_ptr a = parse("0ud8_200"), b = parse("0ud8_100");
  // The result is a new pair that no manager holds, so the test must free it. 200 + 100 = 300
  // wraps to 44 at width 8.
  WordNumberValue_ptr sum =
      WordNumber_evaluate_plus(WordNumber_get_value_pair(a), WordNumber_get_value_pair(b));
  EXPECT_EQ(sum->width, 8u);
  EXPECT_STREQ(WordNumber_Internal_value_to_based_string(sum->width, sum->value, 10, false), "0ud8_44");
  WordNumberValue_ptr copy = WordNumber_copy_WordNumberValue_intern(sum);
  // The copy has its own value, which is why it can still be printed after sum is freed.
  EXPECT_NE(copy->value, sum->value);
  WNV_free_WordNumberValue_intern(sum);
  EXPECT_STREQ(WordNumber_Internal_value_to_based_string(copy->width, copy->value, 16, false), "0uh8_2C");
  WNV_free_WordNumberValue_intern(copy);
}

/* ----------------------------------------------------------- text */

TEST_F(WordNumberTest, TextInEveryBaseRoundTrips) {
  std::mt19937_64 rng(99);
  const struct {
    int base;
    char letter;
  } bases[] = {{2, 'b'}, {8, 'o'}, {10, 'd'}, {16, 'h'}};
  for (int w : sweep_widths()) {
    for (const auto& a : sample_values(w, rng)) {
      WordNumber_ptr wa = make(a, w);
      for (const auto& b : bases) {
        std::string digits = a.get_str(b.base);
        for (char& c : digits) c = (char)toupper((unsigned char)c);
        std::string utext = std::string("0u") + b.letter + std::to_string(w) + "_" + digits;
        EXPECT_EQ(std::string(WordNumber_to_based_string(wa, b.base, false)), utext);
        EXPECT_EQ(parse(utext.c_str()), wa) << utext;

        std::string stext;
        // Only signed decimal text shows a minus sign. In the other bases a negative word prints
        // its plain bit pattern with the letter s.
        if (b.base == 10 && a >= pow2(w - 1)) {
          // The distance to 2^w is the magnitude: 255 at width 8 gives 1, and 128 gives 128.
          mpz_class mag = pow2(w) - a;
          stext = "-0sd" + std::to_string(w) + "_" + mag.get_str(10);
          // The printed magnitude parses back; negating it gives the pattern.
          std::string positive = stext.substr(1);
          EXPECT_EQ(WordNumberMgr_unary_minus(mgr, parse(positive.c_str())), wa) << stext;
        } else {
          stext = std::string("0s") + b.letter + std::to_string(w) + "_" + digits;
          // The reader accepts the signed form of the bit pattern and must return the very same
          // object as for the unsigned form.
          EXPECT_EQ(parse(stext.c_str()), wa) << stext;
        }
        EXPECT_EQ(std::string(WordNumber_to_based_string(wa, b.base, true)), stext);
      }
    }
  }
  WordNumber_ptr ff = parse("0ud8_255");
  const char* expect[][2] = {{"0ub8_11111111", "0sb8_11111111"}, {"0uo8_377", "0so8_377"},
                             {"0ud8_255", "-0sd8_1"}, {"0uh8_FF", "0sh8_FF"}};
  int bases10[] = {2, 8, 10, 16};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(WordNumber_to_based_string(ff, bases10[i], false), expect[i][0]);
    EXPECT_STREQ(WordNumber_to_based_string(ff, bases10[i], true), expect[i][1]);
  }
  EXPECT_STREQ(WordNumber_to_based_string(parse("0ub1_1"), 10, true), "-0sd1_1");
  // Zero still prints one digit.
  EXPECT_STREQ(WordNumber_to_based_string(parse("0ud5_0"), 2, false), "0ub5_0");

  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  // The return value is the number of characters written, 7 for -0sd8_1.
  EXPECT_EQ(WordNumber_based_print(out, ff, 10, true), 7);
  rewind(out);
  char buf[32] = {0};
  ASSERT_NE(fgets(buf, sizeof buf, out), nullptr);
  EXPECT_STREQ(buf, "-0sd8_1");
  fclose(out);
}

/* --------------------------------------------------------- parsing */

TEST_F(WordNumberTest, ParsedConstants) {
  // Without a width, the digits decide it: 1 bit each in binary, 3 in octal, 4 in hex, so 0uh_0F
  // has width 8. Underscores among the digits do not count, letters may have either case, and the
  // u may be left out. Signed decimals reach 2^(width-1), so that the smallest value can be
  // written as a magnitude to negate.
  const struct {
    const char* text;
    int width;
    const char* hex;  // expected value in hex
  } ok[] = {
      {"0ub_0011", 4, "3"},       {"0uh_0F", 8, "F"},           {"0uo_7", 3, "7"},
      {"0sd8_128", 8, "80"},      {"0sb8_11111111", 8, "FF"},   {"0uH8_ff", 8, "FF"},
      {"0B_1_0_1", 3, "5"},       {"0d4_15", 4, "F"},           {"0sh16_FF", 16, "FF"},
      {"0ud64_18446744073709551615", 64, "FFFFFFFFFFFFFFFF"},  {"0sd64_9223372036854775808", 64, "8000000000000000"},
      {"0ub100_1", 100, "1"},     {"0uh_000", 12, "0"},         {"0uD3_007", 3, "7"},
      {"0sd1_1", 1, "1"},         {"0sd8_0", 8, "0"},           {"0sd8_127", 8, "7F"},
      // The signed range test must not build 2^(width-1) for a short constant.
      {"0sd2147483647_5", 2147483647, "5"},
  };
  for (const auto& c : ok) {
    WordNumber_ptr w = parse(c.text);
    ASSERT_NE(w, nullptr) << c.text;
    EXPECT_EQ(WordNumber_get_width(w), c.width) << c.text;
    EXPECT_STREQ(WordNumber_to_based_string(w, 16, false), (std::string("0uh") + std::to_string(c.width) + "_" + c.hex).c_str())
        << c.text;
  }
  // One object per (width, value), whatever the text or signedness.
  EXPECT_EQ(parse("0ud8_255"), parse("0uh8_FF"));
  // The s affects only which texts are accepted and does not become part of the value.
  EXPECT_EQ(parse("0ud8_255"), parse("0sh8_FF"));
  EXPECT_EQ(parse("0ud8_255"), parse("0ud8_255"));
}

TEST_F(WordNumberTest, ParseErrors) {
  const std::string range = "width of a Word constant is out of range 1..2147483647";
  // Each text breaks one rule. 0ub_ has no digits, so its width comes out as 0 and the range
  // message appears. 0sd8_129 fits in 8 bits but exceeds 128, which has a message of its own,
  // while 0sd1_2 does not even fit its width and gets the general one.
  const struct {
    const char* text;
    std::string message;
  } bad[] = {
      {"0ud_12", "decimal Word constant without width specifier"},
      {"0ud0_1", range},
      {"0ud3000000000_1", range},
      {"0ub_", range},
      {"0ud99999999999999999999_1", "overflow or underflow in the width specifier of a Word constant"},
      {"0ub2_111", "value of a Word constant 0ub2_111 is outside of its width"},
      {"0ud8_1_000", "value of a Word constant 0ud8_1_000 is outside of its width"},
      {"0ud8_256", "value of a Word constant 0ud8_256 is outside of its width"},
      {"0sd8_129", "value of a decimal Signed Word constant 0sd8_129 is outside of its width"},
      {"0sd8_192", "value of a decimal Signed Word constant 0sd8_192 is outside of its width"},
      {"0sd64_9223372036854775809",
       "value of a decimal Signed Word constant 0sd64_9223372036854775809 is outside of its width"},
      {"0sd1_2", "value of a Word constant 0sd1_2 is outside of its width"},
      {"0ub4_12", "digits of the Word constant 0ub4_12 are not valid in its base"},
      {"0ud8_1A", "digits of the Word constant 0ud8_1A are not valid in its base"},
      {"0uo6_78", "digits of the Word constant 0uo6_78 are not valid in its base"},
      {"0ud8_", "digits of the Word constant 0ud8_ are not valid in its base"},
      {"0ud8_-1", "digits of the Word constant 0ud8_-1 are not valid in its base"},
  };
  for (const auto& c : bad) {
    // Reset for each text, so a message left from the previous one cannot pass the check.
    const char* err = nullptr;
    EXPECT_EQ(WordNumberMgr_parsed_string_to_word_number(mgr, c.text, &err), nullptr) << c.text;
    ASSERT_NE(err, nullptr) << c.text;
    EXPECT_EQ(std::string(err), c.message);
    // The error pointer is optional; without it a bad text still gives null.
    EXPECT_EQ(WordNumberMgr_parsed_string_to_word_number(mgr, c.text, nullptr), nullptr);
  }
  // A constant too long to quote whole is quoted by its beginning.
  std::string longtext = "0ub2_" + std::string(400, '1');
  const char* err = nullptr;
  EXPECT_EQ(WordNumberMgr_parsed_string_to_word_number(mgr, longtext.c_str(), &err), nullptr);
  ASSERT_NE(err, nullptr);
  // The text has more than 400 characters, so a message under 200 shows that the quote was cut.
  // The dots mark the cut and the end of the sentence is still there.
  EXPECT_LT(strlen(err), 200u);
  EXPECT_EQ(std::string(err).rfind("value of a Word constant 0ub2_111", 0), 0u);
  EXPECT_NE(strstr(err, "... is outside of its width"), nullptr);
}

TEST_F(WordNumberTest, DigitStrings) {
  // The width follows from the number of digits, leading zeros included: two hex digits give 8
  // bits, though F alone needs only 4.
  EXPECT_EQ(WordNumberMgr_string_to_word_number(mgr, "0F", 16), parse("0uh8_F"));
  EXPECT_EQ(WordNumberMgr_string_to_word_number(mgr, "101", 2), parse("0ub3_101"));
  EXPECT_EQ(WordNumberMgr_string_to_word_number(mgr, "17", 8), parse("0uo6_17"));
  // Bad input is reported by null and does not stop the process: no string, a digit outside the
  // base, or no digits at all.
  EXPECT_EQ(WordNumberMgr_string_to_word_number(mgr, nullptr, 2), nullptr);
  EXPECT_EQ(WordNumberMgr_string_to_word_number(mgr, "12", 2), nullptr);
  EXPECT_EQ(WordNumberMgr_string_to_word_number(mgr, "", 16), nullptr);
  EXPECT_EQ(WordNumberMgr_sized_string_to_word_number(mgr, "255", 10, 8), parse("0ud8_255"));
  // 256 needs 9 bits. The reader refuses it and does not cut it down to 0.
  EXPECT_EQ(WordNumberMgr_sized_string_to_word_number(mgr, "256", 10, 8), nullptr);
  EXPECT_EQ(WordNumberMgr_sized_string_to_word_number(mgr, "x1", 16, 8), nullptr);
  EXPECT_EQ(WordNumberMgr_max_width(), 2147483647);
  EXPECT_EQ(WordNumber_max_width(), 2147483647);
}

// Misuse between layers stops the process as an impossible case.
TEST(WordNumberDeathTest, ImpossibleCases) {
  // In this style the child process starts the test program afresh and runs only this test up to
  // the checked statement, which avoids trouble with threads at the fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TarvoEnv_ptr env = TarvoEnv_create();
  WordNumberMgr_ptr mgr = WordNumberMgr_create(env);
  // An unknown base letter, or a missing underscore as in the next check, is no ordinary parse
  // error: the process exits with code 4 and returns no message.
  EXPECT_EXIT(WordNumberMgr_parsed_string_to_word_number(mgr, "0ux8_1", nullptr), ::testing::ExitedWithCode(4),
              "reached invalid code");
  EXPECT_EXIT(WordNumberMgr_parsed_string_to_word_number(mgr, "0ud8x1", nullptr), ::testing::ExitedWithCode(4),
              "reached invalid code");
  // Without a given width, decimal digits do not fix a number of bits, so base 10 is not allowed
  // here.
  EXPECT_EXIT(WordNumberMgr_string_to_word_number(mgr, "1", 10), ::testing::ExitedWithCode(4), "reached invalid code");
  EXPECT_EXIT(WordNumber_to_based_string(WordNumberMgr_integer_to_word_number(mgr, 1, 4), 3, false),
              ::testing::ExitedWithCode(4), "reached invalid code");
  // An int64_t source allows at most 64 bits.
  EXPECT_EXIT(WordNumberMgr_signed_integer_to_word_number(mgr, 1, 65), ::testing::ExitedWithCode(4),
              "reached invalid code");
  // 16 needs 5 bits. For an integer argument this is misuse, while the same excess in a digit
  // string gives null.
  EXPECT_EXIT(WordNumberMgr_integer_to_word_number(mgr, 16, 4), ::testing::ExitedWithCode(4), "reached invalid code");
  WordNumberMgr_destroy(mgr);
  TarvoEnv_destroy(env);
}

}  // namespace
