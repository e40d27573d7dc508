// Exact exponential polynomials: finite sums of terms r * s^k * e^(q + a s)
// with rational r, q, a and natural k, over one real unknown s >= 0 (the
// time elapsed in a step). A constant is a sum with k = 0 and a = 0. These
// are the values that a linear flow der(x) = a x + b gives its variable
// from rational starting points and durations, closed under the ring
// operations. Zero is decided exactly: distinct functions s^k e^(a s) are
// linearly independent, and the numbers e^q for distinct rationals q are
// linearly independent over the rationals (a classical transcendence result),
// so a sum is zero exactly when every merged coefficient is. Signs are
// decided by guaranteed rational enclosures of e^q (the power series with a
// bounded remainder), refined until they exclude zero, or left undecided.
#pragma once

#include <gmpxx.h>

#include <map>
#include <tuple>

struct DravinExpPoly {
  // (k, q, a) -> r; no zero coefficient is stored.
  std::map<std::tuple<int, mpq_class, mpq_class>, mpq_class> terms;

  static DravinExpPoly constant(const mpq_class& r);
  // The unknown s itself.
  static DravinExpPoly time();
  // e^(a s).
  static DravinExpPoly exp_time(const mpq_class& a);

  bool is_zero() const { return terms.empty(); }
  // No s in any term.
  bool is_constant() const;
  // A constant without exponential: its exact rational value.
  bool as_rational(mpq_class& out) const;

  DravinExpPoly operator+(const DravinExpPoly& o) const;
  DravinExpPoly operator-(const DravinExpPoly& o) const;
  DravinExpPoly operator*(const DravinExpPoly& o) const;
  DravinExpPoly scaled(const mpq_class& r) const;
  // The constant value at s = t (t >= 0).
  DravinExpPoly at(const mpq_class& t) const;
  // The derivative in s.
  DravinExpPoly derivative() const;
  bool operator==(const DravinExpPoly& o) const { return (*this - o).is_zero(); }

 private:
  void add_term(int k, const mpq_class& q, const mpq_class& a, const mpq_class& r);
};

// Sign answers: -1, 0, 1, or kDravinSignUnknown when the precision allowed
// does not separate the value from zero.
constexpr int kDravinSignUnknown = 2;

// Rational bounds lo <= e^x <= hi, with a relative error of about 2^-bits.
void dravin_exp_bounds(const mpq_class& x, int bits, mpq_class& lo, mpq_class& hi);
// Rational bounds on the polynomial over every s in [s1, s2] (0 <= s1 <= s2).
void dravin_exp_poly_enclose(const DravinExpPoly& p, const mpq_class& s1, const mpq_class& s2, int bits,
                             mpq_class& lo, mpq_class& hi);
// The sign of a constant polynomial.
int dravin_exp_poly_sign(const DravinExpPoly& p);
// The one sign the polynomial keeps over the whole open interval (0, d),
// d > 0: 0 when it is zero there (identically), kDravinSignUnknown when it
// may change sign or the bisection does not settle it.
int dravin_exp_poly_sign_open(const DravinExpPoly& p, const mpq_class& d);
// A floating-point approximation of a constant (for display only).
double dravin_exp_poly_approx(const DravinExpPoly& p);
