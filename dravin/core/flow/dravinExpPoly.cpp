/*
 * Does exact arithmetic on sums of terms r * s^k * e^(q + a s) and decides their signs with
 * rational interval bounds. The ring operations, evaluation and derivative all rebuild their
 * result through add_term, which merges equal keys and drops zeros, so an empty map is the exact
 * test for zero. Sign questions take that exact test first and turn to enclosures only for what is
 * left. Those enclosures rest on series bounds for e^x that are rounded outwards at each step, so
 * a sign they report is proven, while too wide a bound gives only the unknown answer.
 */
#include "dravin/core/flow/dravinExpPoly.h"

#include <algorithm>
#include <vector>

namespace {

mpq_class floor_to(const mpq_class& v, int bits)
{
  // Rounds down to a multiple of 2^-bits, also for negative values: 1/3 with 2 bits scales to 4/3,
  // floors to 1 and gives 1/4. This keeps numerators and denominators from growing with each
  // operation.
  mpz_class scaled = v.get_num() << bits;
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), scaled.get_mpz_t(), v.get_den().get_mpz_t());
  mpq_class r(q, mpz_class(1) << bits);
  // GMP rationals must be in lowest terms before they are compared or used; 1/3 rounded up with 2
  // bits arrives here as 2/4.
  r.canonicalize();
  return r;
}

mpq_class ceil_to(const mpq_class& v, int bits)
{
  mpz_class scaled = v.get_num() << bits;
  mpz_class q;
  mpz_cdiv_q(q.get_mpz_t(), scaled.get_mpz_t(), v.get_den().get_mpz_t());
  mpq_class r(q, mpz_class(1) << bits);
  r.canonicalize();
  return r;
}

// Bounds on e^x for x > 0: x = y 2^m with y <= 1/2, power series of e^y
// with remainder at most 2 y^(n+1) / (n+1)! (the tail is dominated by a
// geometric series of ratio 1/2), then m squarings, rounded outwards.
void exp_positive(const mpq_class& x, int bits, mpq_class& lo, mpq_class& hi)
{
  int m = 0;
  mpq_class y = x;
  const mpq_class half(1, 2);
  while (y > half) {
    y /= 2;
    ++m;
  }
  // Each squaring roughly doubles the relative error, so the working precision grows with m. For x
  // = 3, y goes 3, 3/2, 3/4, 3/8, which gives m = 3 and 22 extra bits.
  const int work = bits + 2 * m + 16;
  const mpq_class eps(1, mpz_class(1) << work);
  mpq_class sum = 1, term = 1;
  int n = 0;
  for (;;) {
    ++n;
    term = term * y / n;
    sum += term;
    // next term bound: term * y / (n + 1) times 2
    mpq_class rest = 2 * term * y / (n + 1);
    if (rest <= eps) {
      lo = floor_to(sum, work);
      hi = ceil_to(sum + rest, work);
      break;
    }
  }
  for (int i = 0; i < m; ++i) {
    // Squaring keeps the order of the bounds because both are at least 1.
    lo = floor_to(lo * lo, work);
    hi = ceil_to(hi * hi, work);
  }
}

mpq_class pow_of(const mpq_class& v, int k)
{
  mpq_class r = 1;
  for (int i = 0; i < k; ++i) r *= v;
  return r;
}

int sign_of_bounds(const mpq_class& lo, const mpq_class& hi)
{
  if (lo > 0) return 1;
  if (hi < 0) return -1;
  return kDravinSignUnknown;
}

}  // namespace

void dravin_exp_bounds(const mpq_class& x, int bits, mpq_class& lo, mpq_class& hi)
{
  if (sgn(x) == 0) {
    lo = hi = 1;
  } else if (sgn(x) > 0) {
    exp_positive(x, bits, lo, hi);
  } else {
    mpq_class l, h;
    exp_positive(-x, bits, l, h);
    // The reciprocal reverses the order, so the upper bound of e^-x gives the lower bound of e^x.
    // Neither divisor can be 0, as both are at least 1.
    lo = 1 / h;
    hi = 1 / l;
  }
}

DravinExpPoly DravinExpPoly::constant(const mpq_class& r)
{
  DravinExpPoly p;
  p.add_term(0, 0, 0, r);
  return p;
}

DravinExpPoly DravinExpPoly::time()
{
  DravinExpPoly p;
  p.add_term(1, 0, 0, 1);
  return p;
}

DravinExpPoly DravinExpPoly::exp_time(const mpq_class& a)
{
  DravinExpPoly p;
  p.add_term(0, 0, a, 1);
  return p;
}

void DravinExpPoly::add_term(int k, const mpq_class& q, const mpq_class& a, const mpq_class& r)
{
  if (sgn(r) == 0) return;
  auto key = std::make_tuple(k, q, a);
  auto it = terms.find(key);
  if (it == terms.end()) {
    terms.emplace(key, r);
    return;
  }
  it->second += r;
  if (sgn(it->second) == 0) terms.erase(it);
}

bool DravinExpPoly::is_constant() const
{
  for (const auto& [key, r] : terms) {
    if (std::get<0>(key) != 0 || sgn(std::get<2>(key)) != 0) return false;
  }
  return true;
}

bool DravinExpPoly::as_rational(mpq_class& out) const
{
  out = 0;
  for (const auto& [key, r] : terms) {
    // Only the key (0, 0, 0) passes, so out is set at most once; an empty sum yields 0.
    if (std::get<0>(key) != 0 || sgn(std::get<1>(key)) != 0 || sgn(std::get<2>(key)) != 0) return false;
    out = r;
  }
  return true;
}

DravinExpPoly DravinExpPoly::operator+(const DravinExpPoly& o) const
{
  DravinExpPoly p = *this;
  for (const auto& [key, r] : o.terms) p.add_term(std::get<0>(key), std::get<1>(key), std::get<2>(key), r);
  return p;
}

DravinExpPoly DravinExpPoly::operator-(const DravinExpPoly& o) const { return *this + o.scaled(-1); }

DravinExpPoly DravinExpPoly::operator*(const DravinExpPoly& o) const
{
  DravinExpPoly p;
  for (const auto& [k1, r1] : terms) {
    for (const auto& [k2, r2] : o.terms) {
      p.add_term(std::get<0>(k1) + std::get<0>(k2), std::get<1>(k1) + std::get<1>(k2),
                 std::get<2>(k1) + std::get<2>(k2), r1 * r2);
    }
  }
  return p;
}

DravinExpPoly DravinExpPoly::scaled(const mpq_class& c) const
{
  DravinExpPoly p;
  for (const auto& [key, r] : terms) p.add_term(std::get<0>(key), std::get<1>(key), std::get<2>(key), r * c);
  return p;
}

DravinExpPoly DravinExpPoly::at(const mpq_class& t) const
{
  DravinExpPoly p;
  for (const auto& [key, r] : terms) {
    const auto& [k, q, a] = key;
    // The exponent a * t moves into q, so terms may now merge: e^s - 1 at t = 0 becomes 1 - 1 and
    // leaves an empty sum. That makes a zero at a point an exact test.
    p.add_term(0, q + a * t, 0, r * pow_of(t, k));
  }
  return p;
}

DravinExpPoly DravinExpPoly::derivative() const
{
  DravinExpPoly p;
  for (const auto& [key, r] : terms) {
    const auto& [k, q, a] = key;
    // Product rule: s e^(2s) gives e^(2s) + 2 s e^(2s). When a is 0 the second term is dropped by
    // add_term.
    if (k > 0) p.add_term(k - 1, q, a, r * k);
    p.add_term(k, q, a, r * a);
  }
  return p;
}

void dravin_exp_poly_enclose(const DravinExpPoly& p, const mpq_class& s1, const mpq_class& s2, int bits,
                             mpq_class& lo, mpq_class& hi)
{
  lo = 0;
  hi = 0;
  for (const auto& [key, r] : p.terms) {
    const auto& [k, q, a] = key;
    // s^k and e^(q + a s) are both positive and monotone on [s1, s2].
    mpq_class e1 = q + a * s1, e2 = q + a * s2;
    if (e1 > e2) std::swap(e1, e2);
    mpq_class elo, ehi, unused;
    dravin_exp_bounds(e1, bits, elo, unused);
    dravin_exp_bounds(e2, bits, unused, ehi);
    mpq_class tlo = pow_of(s1, k) * elo, thi = pow_of(s2, k) * ehi;
    if (sgn(r) > 0) {
      lo += r * tlo;
      hi += r * thi;
    } else {
      // A negative coefficient swaps the ends. Terms are bounded separately, so the result can be
      // wider than the true range: e^s - s on [0, 1] gets about [0, 2.72], though its minimum is
      // 1.
      lo += r * thi;
      hi += r * tlo;
    }
  }
}

int dravin_exp_poly_sign(const DravinExpPoly& p)
{
  if (p.is_zero()) return 0;
  mpq_class v;
  if (p.as_rational(v)) return sgn(v);
  // A non-zero constant: a fine enough enclosure excludes 0.
  for (int bits = 64; bits <= 4096; bits *= 2) {
    mpq_class lo, hi;
    // The polynomial is evaluated at s = 0 only, so the answer holds for constants alone.
    dravin_exp_poly_enclose(p, 0, 0, bits, lo, hi);
    const int s = sign_of_bounds(lo, hi);
    if (s != kDravinSignUnknown) return s;
  }
  return kDravinSignUnknown;
}

int dravin_exp_poly_sign_open(const DravinExpPoly& p, const mpq_class& d)
{
  if (p.is_zero()) return 0;
  const bool zero_at_start = p.at(0).is_zero();
  const bool zero_at_end = p.at(d).is_zero();
  const DravinExpPoly slope = p.derivative();
  int found = 0;
  struct Piece {
    mpq_class u, v;
    int depth;
  };
  std::vector<Piece> work{{0, d, 0}};
  constexpr int kMaxDepth = 14;
  constexpr int kBits = 96;
  while (!work.empty()) {
    Piece c = work.back();
    work.pop_back();
    mpq_class lo, hi;
    dravin_exp_poly_enclose(p, c.u, c.v, kBits, lo, hi);
    int s = sign_of_bounds(lo, hi);
    const bool at_start = sgn(c.u) == 0 && zero_at_start;
    const bool at_end = c.v == d && zero_at_end;
    // An enclosure of a piece that touches a zero always contains 0, so bisection alone would not
    // settle it. For e^s - 1 the slope is positive, hence the sign is 1 after the start; rising
    // towards a zero at the end means negative before it, hence -m. With zeros at both ends the
    // slope changes sign inside, so the piece is split first.
    if (s == kDravinSignUnknown && (at_start != at_end)) {
      // The value is 0 at one end of the piece: strictly monotone there,
      // it has one sign on the rest of the piece.
      mpq_class dlo, dhi;
      dravin_exp_poly_enclose(slope, c.u, c.v, kBits, dlo, dhi);
      const int m = sign_of_bounds(dlo, dhi);
      if (m != kDravinSignUnknown) s = at_start ? m : -m;
    }
    if (s == kDravinSignUnknown) {
      // A zero inside the interval keeps some piece undecided down to this depth, which ends the
      // search.
      if (c.depth >= kMaxDepth) return kDravinSignUnknown;
      mpq_class mid = (c.u + c.v) / 2;
      work.push_back({c.u, mid, c.depth + 1});
      work.push_back({mid, c.v, c.depth + 1});
      continue;
    }
    if (found != 0 && s != found) return kDravinSignUnknown;
    found = s;
  }
  return found;
}

double dravin_exp_poly_approx(const DravinExpPoly& p)
{
  mpq_class lo, hi;
  // Meant for constants, since s is fixed at 0 here too.
  dravin_exp_poly_enclose(p, 0, 0, 128, lo, hi);
  mpq_class mid = (lo + hi) / 2;
  return mid.get_d();
}
