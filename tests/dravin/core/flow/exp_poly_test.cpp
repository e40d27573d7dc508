// Exact exponential polynomials: guaranteed bounds on e^x, exact zero
// tests, and signs at points and over open intervals, including values
// that sit exactly on a bound (which must never be decided the wrong way).
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>

#include "dravin/core/flow/dravinExpPoly.h"

namespace {

using P = DravinExpPoly;

P c(long n, long d = 1) { return P::constant(mpq_class(n, d)); }
// e^q as a constant.
P e(const mpq_class& q) { return P::exp_time(q).at(1); }

TEST(DravinExpPoly, ExpBoundsEncloseTheValueTightly)
{
  for (const mpq_class& x : {mpq_class(0), mpq_class(1), mpq_class(-1), mpq_class(1, 3), mpq_class(-7, 2),
                             mpq_class(10), mpq_class(-25), mpq_class(1, 1000000)}) {
    mpq_class lo, hi;
    dravin_exp_bounds(x, 64, lo, hi);
    const double v = std::exp(x.get_d());
    EXPECT_LE(lo, hi);
    EXPECT_LE(lo.get_d(), v * (1 + 1e-15)) << x;
    EXPECT_GE(hi.get_d(), v * (1 - 1e-15)) << x;
    EXPECT_LT(mpq_class((hi - lo) / lo).get_d(), 1e-15) << x;
  }
  mpq_class lo, hi;
  dravin_exp_bounds(0, 64, lo, hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 1);
}

TEST(DravinExpPoly, ZeroIsExact)
{
  // e^(1/2) e^(1/2) = e^1 and (e^-1)^2 = e^-2: the exponents merge.
  EXPECT_TRUE((e(mpq_class(1, 2)) * e(mpq_class(1, 2)) - e(1)).is_zero());
  EXPECT_TRUE((e(-1) * e(-1) - e(-2)).is_zero());
  EXPECT_EQ(dravin_exp_poly_sign(e(-1) * e(-1) - e(-2)), 0);
  // A decay from its fixed point stays there: (x0 + b/a) = 0.
  P at_rest = (c(2) - c(2)) * P::exp_time(-1) + c(2);
  mpq_class v;
  ASSERT_TRUE(at_rest.at(mpq_class(3, 7)).as_rational(v));
  EXPECT_EQ(v, 2);
  // e^-1 is no rational: never equal to its decimal approximations.
  EXPECT_FALSE(e(-1).as_rational(v));
  EXPECT_NE(dravin_exp_poly_sign(e(-1) - c(36787944117, 100000000000)), 0);
  // Derivative of s e^(2s) - 3s: e^(2s) + 2 s e^(2s) - 3.
  P f = P::time() * P::exp_time(2) - P::time().scaled(3);
  EXPECT_TRUE(f.derivative() == P::exp_time(2) + (P::time() * P::exp_time(2)).scaled(2) - c(3));
}

TEST(DravinExpPoly, SignsOfConstantsNearTheirBounds)
{
  struct Case {
    P value;
    int sign;
  };
  const Case cases[] = {
      {e(-1) - c(3, 10), 1},
      {e(-1) - c(37, 100), -1},
      {e(-1) - c(3678794411, 10000000000), 1},
      {e(-1) - c(3678794412, 10000000000), -1},
      // e^10 - 22026.4657948 > 0 by about 6.7e-8
      {e(10) - c(220264657948, 10000000), 1},
      {e(mpq_class(1, 3)) * e(mpq_class(-1, 3)) - c(1), 0},
      {c(-5, 3), -1},
  };
  for (const auto& k : cases) EXPECT_EQ(dravin_exp_poly_sign(k.value), k.sign);
}

TEST(DravinExpPoly, SignsOverOpenIntervals)
{
  const P decay = P::exp_time(-1);  // e^-s from 1
  struct Case {
    P value;
    mpq_class d;
    int sign;
  };
  const Case cases[] = {
      // e^-s stays above 1/2 until ln 2 = 0.693...
      {decay - c(1, 2), mpq_class(1, 2), 1},
      {decay - c(1, 2), mpq_class(69, 100), 1},
      {decay - c(1, 2), mpq_class(70, 100), kDravinSignUnknown},
      {decay - c(1, 2), 1, kDravinSignUnknown},
      // starts on the bound: below it on the open interval
      {decay - c(1), 1, -1},
      // ends on the bound: 1 - s > 0 on (0, 1)
      {c(1) - P::time(), 1, 1},
      // e^-(1) reached exactly at the end of a step of length 1
      {decay - e(-1), 1, 1},
      {e(-1) - decay, 1, -1},
      // identically zero
      {decay * P::exp_time(1) - c(1), 5, 0},
      // e^-s + s - 1 > 0 on (0, d) but flat at 0: not settled, never wrong
      {decay + P::time() - c(1), 1, kDravinSignUnknown},
  };
  for (const auto& k : cases) EXPECT_EQ(dravin_exp_poly_sign_open(k.value, k.d), k.sign) << k.d;
}

}  // namespace
