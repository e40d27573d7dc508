#include "dravin/core/flow/dravinLinAlg.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <complex>
#include <cstdlib>
#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
node_ptr norm(TarvoEnv_ptr env, node_ptr e) { return dravin_utils_normalize_expr(env, e); }
node_ptr fzero(TarvoEnv_ptr env) { return dravin_utils_num_frac(exprs_of(env), "0", "1"); }
// Zero and one are built as the fractions 0/1 and 1/1, not as integer NUMBER nodes; the row
// reduction multiplies by fone to turn an integer into a fraction.
node_ptr fone(TarvoEnv_ptr env) { return dravin_utils_num_frac(exprs_of(env), "1", "1"); }
bool is_zero(TarvoEnv_ptr env, node_ptr e) { return dravin_utils_compare_node_num_zero(env, e) == 0; }
node_ptr re(Pair_ptr p) { return (node_ptr)Pair_get_first(p); }
node_ptr im(Pair_ptr p) { return (node_ptr)Pair_get_second(p); }
bool czero(TarvoEnv_ptr env, Pair_ptr p) { return is_zero(env, re(p)) && is_zero(env, im(p)); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* s = sprint_node(printer, n);
  std::string r = s;
  // The printed text is a heap string owned here, so it is freed once the std::string holds a
  // copy.
  free(s);
  return r;
}

using Q = mpq_class;
using QMatrix = std::vector<std::vector<Q>>;

// Characteristic polynomial coefficients c[0..n] (c[n] = 1) of A, by the
// Faddeev-LeVerrier recurrence: M_k = A M_{k-1} + c_{n-k+1} I,
// c_{n-k} = -tr(A M_k) / k.
std::vector<Q> char_poly(const QMatrix& A)
{
  const size_t n = A.size();
  std::vector<Q> c(n + 1);
  c[n] = 1;
  // M starts as the zero matrix, so the first round yields the identity and c[n-1] = -tr(A). For A
  // = [[0, 1], [-1, 0]] round one gives c[1] = 0, round two has M = A and tr(A A) = -2, hence c[0]
  // = 1 and the polynomial x^2 + 1.
  QMatrix M(n, std::vector<Q>(n));
  for (size_t k = 1; k <= n; ++k) {
    QMatrix AM(n, std::vector<Q>(n));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        Q s = 0;
        for (size_t l = 0; l < n; ++l) s += A[i][l] * M[l][j];
        AM[i][j] = s;
      }
    for (size_t i = 0; i < n; ++i) AM[i][i] += c[n - k + 1];
    M = AM;
    Q tr = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t l = 0; l < n; ++l) tr += A[i][l] * M[l][i];
    c[n - k] = -tr / Q((long)k);
  }
  return c;
}

Q eval_poly(const std::vector<Q>& c, const Q& x)
{
  Q r = 0;
  for (size_t i = c.size(); i-- > 0;) r = r * x + c[i];
  return r;
}

// p / (x - r), the remainder being zero.
std::vector<Q> deflate(const std::vector<Q>& c, const Q& r)
{
  // Synthetic division from the top coefficient down; the remainder is not computed, so r must be
  // a root already tested. With c = [2, -3, 1] and r = 1 the carry runs 1, then -3 + 1 = -2,
  // giving [-2, 1], that is x - 2.
  const size_t d = c.size() - 1;
  std::vector<Q> q(d);
  Q carry = 0;
  for (size_t i = d; i-- > 0;) {
    carry = c[i + 1] + carry * r;
    q[i] = carry;
  }
  return q;
}

bool divisors(mpz_class v, std::vector<mpz_class>& out)
{
  v = abs(v);
  // Trial division runs up to the square root of v, so this bound caps the loop at a million
  // rounds.
  if (v > mpz_class("1000000000000")) return false;
  for (mpz_class d = 1; d * d <= v; ++d) {
    if (v % d == 0) {
      out.push_back(d);
      // A square has one divisor that pairs with itself, which must not be listed twice: 9 gives
      // 1, 9, 3.
      if (d * d != v) out.push_back(v / d);
    }
  }
  return true;
}

// The rational roots of c with multiplicity; false when some root is not
// rational (or the coefficients are too large to search).
bool rational_roots(std::vector<Q> c, std::vector<Q>& roots, std::vector<Q>* rest = nullptr)
{
  // Zero roots are taken out first. The search below draws numerators from the divisors of the
  // constant term, and divisors lists none for 0.
  while (c.size() > 1 && c[0] == 0) {
    roots.push_back(0);
    c.erase(c.begin());
  }
  if (c.size() == 1) return true;
  mpz_class l = 1;
  // Scaling by the common denominator makes the coefficients integers, as the rational root
  // theorem requires: a root in lowest terms has a numerator dividing the constant term and a
  // denominator dividing the leading one.
  for (const auto& q : c) l = lcm(l, q.get_den());
  std::vector<mpz_class> a;
  for (const auto& q : c) a.push_back(mpz_class(q * l));
  std::vector<mpz_class> ps, qs;
  if (!divisors(a.front(), ps) || !divisors(a.back(), qs)) return false;
  for (const auto& p : ps) {
    for (const auto& q : qs) {
      for (int sign : {1, -1}) {
        Q r(p * sign, q);
        r.canonicalize();
        // Repeating the test collects a root as often as it occurs. The candidate lists need no
        // update after a deflation, because roots of the quotient are roots of the original too.
        // An unreduced candidate such as 2/2 finds nothing new, since 1/1 has already been divided
        // out completely.
        while (c.size() > 1 && eval_poly(c, r) == 0) {
          roots.push_back(r);
          c = deflate(c, r);
        }
      }
    }
  }
  // What is left has no rational root; the caller passes it on to complex_roots.
  if (rest != nullptr) *rest = c;
  return c.size() == 1;
}

// A basis of the null space of M (rows by cols), by reduction to reduced
// row echelon form.
std::vector<std::vector<Q>> null_space(QMatrix M)
{
  const size_t rows = M.size(), cols = rows == 0 ? 0 : M[0].size();
  std::vector<int> pivot_of_col(cols, -1);
  size_t r = 0;
  for (size_t c = 0; c < cols && r < rows; ++c) {
    size_t p = r;
    while (p < rows && M[p][c] == 0) ++p;
    // No pivot in this column, so it stays free and r does not advance: the next column tries the
    // same row.
    if (p == rows) continue;
    std::swap(M[p], M[r]);
    Q inv = 1 / M[r][c];
    for (auto& v : M[r]) v *= inv;
    for (size_t i = 0; i < rows; ++i) {
      if (i == r || M[i][c] == 0) continue;
      // The factor is copied because the loop overwrites M[i][c] when j reaches c.
      Q f = M[i][c];
      for (size_t j = 0; j < cols; ++j) M[i][j] -= f * M[r][j];
    }
    pivot_of_col[c] = (int)r;
    ++r;
  }
  std::vector<std::vector<Q>> basis;
  for (size_t free = 0; free < cols; ++free) {
    if (pivot_of_col[free] >= 0) continue;
    std::vector<Q> v(cols);
    v[free] = 1;
    for (size_t c = 0; c < cols; ++c) {
      // Clearing above as well as below each pivot lets a pivot variable be read straight from its
      // row. For M = [[1, 2]] column 1 is free, so v[1] = 1, v[0] = -2, and the basis is (-2, 1).
      if (pivot_of_col[c] >= 0) v[c] = -M[pivot_of_col[c]][free];
    }
    basis.push_back(v);
  }
  return basis;
}

// Complex rationals a + ib.
struct CQ {
  Q re, im;
};
CQ operator-(const CQ& x, const CQ& y) { return {x.re - y.re, x.im - y.im}; }
CQ operator*(const CQ& x, const CQ& y) { return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; }
CQ operator/(const CQ& x, const CQ& y)
{
  // The divisor y must not be zero; null_space divides only by a pivot it has tested.
  const Q d = y.re * y.re + y.im * y.im;
  return {(x.re * y.re + x.im * y.im) / d, (x.im * y.re - x.re * y.im) / d};
}
bool is_zero(const CQ& x) { return x.re == 0 && x.im == 0; }

// A basis of the null space of M over the complex rationals.
std::vector<std::vector<CQ>> null_space(std::vector<std::vector<CQ>> M)
{
  const size_t rows = M.size(), cols = rows == 0 ? 0 : M[0].size();
  std::vector<int> pivot_of_col(cols, -1);
  size_t r = 0;
  for (size_t c = 0; c < cols && r < rows; ++c) {
    size_t p = r;
    while (p < rows && is_zero(M[p][c])) ++p;
    if (p == rows) continue;
    std::swap(M[p], M[r]);
    // Same reduction as the rational null_space, with complex arithmetic. The inverse is a copy,
    // as the pivot itself becomes 1 during the scaling.
    const CQ inv = CQ{1, 0} / M[r][c];
    for (auto& v : M[r]) v = v * inv;
    for (size_t i = 0; i < rows; ++i) {
      if (i == r || is_zero(M[i][c])) continue;
      const CQ f = M[i][c];
      for (size_t j = 0; j < cols; ++j) M[i][j] = M[i][j] - f * M[r][j];
    }
    pivot_of_col[c] = (int)r;
    ++r;
  }
  std::vector<std::vector<CQ>> basis;
  for (size_t free = 0; free < cols; ++free) {
    if (pivot_of_col[free] >= 0) continue;
    std::vector<CQ> v(cols, CQ{0, 0});
    v[free] = CQ{1, 0};
    for (size_t c = 0; c < cols; ++c) {
      if (pivot_of_col[c] >= 0) v[c] = CQ{0, 0} - M[pivot_of_col[c]][free];
    }
    basis.push_back(v);
  }
  return basis;
}

// c / (x^2 + p x + q) when the division is exact.
bool divide_quadratic(const std::vector<Q>& c, const Q& p, const Q& q, std::vector<Q>& out)
{
  const size_t d = c.size() - 1;
  if (d < 2) return false;
  // Long division by a monic quadratic, writing to out only on success. For x^4 + 5x^2 + 4 by x^2
  // + 1 the quotient terms are 1, 0, 4 and the remainder vanishes, leaving x^2 + 4.
  std::vector<Q> rem(c);
  std::vector<Q> quo(d - 1);
  for (size_t i = d; i >= 2; --i) {
    const Q t = rem[i];
    quo[i - 2] = t;
    rem[i] = 0;
    rem[i - 1] -= t * p;
    rem[i - 2] -= t * q;
  }
  if (rem[0] != 0 || rem[1] != 0) return false;
  out = quo;
  return true;
}

// The simplest rational within `eps` of v (continued fractions).
Q rationalize(long double v, long double eps)
{
  long double x = v;
  // h and k hold the last two convergents' numerators and denominators. For 0.75 the convergents
  // are 0, 1 and 3/4. Since floorl rounds down, a negative value starts from a negative integer:
  // -0.5 gives -1, then -1/2.
  mpz_class h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  for (int step = 0; step < 40; ++step) {
    const long double a = floorl(x);
    const mpz_class ai((long)a);
    const mpz_class h = ai * h1 + h0, k = ai * k1 + k0;
    h0 = h1;
    h1 = h;
    k0 = k1;
    k1 = k;
    Q r(h1, k1);
    r.canonicalize();
    if (fabsl(r.get_d() - v) <= eps) return r;
    const long double frac = x - a;
    // A vanishing fraction means the expansion has ended; going on would divide by almost zero.
    if (frac < 1e-30L) return r;
    x = 1 / frac;
  }
  Q r(h1, k1);
  r.canonicalize();
  return r;
}

// The complex roots of c (Durand-Kerner in long doubles), as guesses.
std::vector<std::pair<long double, long double>> numeric_roots(const std::vector<Q>& c)
{
  const size_t d = c.size() - 1;
  std::vector<std::complex<long double>> a(d + 1);
  // Dividing by the leading coefficient makes the polynomial monic, which the correction step
  // below assumes.
  for (size_t i = 0; i <= d; ++i) a[i] = (long double)Q(c[i] / c[d]).get_d();
  std::vector<std::complex<long double>> z(d);
  // The start points are powers of a non-real number of modulus just under 1, so they are pairwise
  // distinct and no difference in the first denominator is zero.
  for (size_t i = 0; i < d; ++i) z[i] = std::pow(std::complex<long double>(0.4L, 0.9L), (long double)i);
  for (int it = 0; it < 2000; ++it) {
    long double move = 0;
    for (size_t i = 0; i < d; ++i) {
      std::complex<long double> num = a[d];
      for (size_t j = d; j-- > 0;) num = num * z[i] + a[j];
      std::complex<long double> den = 1;
      for (size_t j = 0; j < d; ++j)
        if (j != i) den *= z[i] - z[j];
      const std::complex<long double> step = num / den;
      // Each root is updated in place, so later roots in the same sweep already use the new value.
      // An inexact result does no harm to correctness, as complex_roots accepts a factor only
      // after exact division.
      z[i] -= step;
      move = std::max(move, std::abs(step));
    }
    if (move < 1e-18L) break;
  }
  std::vector<std::pair<long double, long double>> r;
  for (auto& v : z) r.emplace_back(v.real(), v.imag());
  return r;
}

// The conjugate pairs a +- ib (b > 0) of the roots of c, which has no real
// rational root left, with multiplicity; false when a root is real or its
// parts are not rational. x^2 + p x + q has the roots a +- ib with
// a = -p/2 and b^2 = q - p^2/4, so the pair is rational when the factor
// has rational coefficients and q - p^2/4 is the square of a rational.
bool complex_roots(std::vector<Q> c, std::vector<CQ>& roots)
{
  while (c.size() > 1) {
    Q p, q;
    bool found = false;
    // A remaining quadratic is its own factor, so no numeric guess is needed and the loop ends
    // after this round.
    if (c.size() == 3) {
      p = c[1] / c[2];
      q = c[0] / c[2];
      found = true;
      c = {c[2]};
    } else {
      for (auto& [re, im] : numeric_roots(c)) {
        // Guesses that are practically real are skipped, as only a conjugate pair gives the
        // quadratic sought here.
        if (fabsl(im) < 1e-12L) continue;
        p = rationalize(-2 * re, 1e-9L);
        q = rationalize(re * re + im * im, 1e-9L);
        std::vector<Q> rest;
        // The rounded p and q are only a proposal: exact division decides. A wrong guess leaves c
        // untouched and the next root is tried; if none divides, the function fails.
        if (divide_quadratic(c, p, q, rest)) {
          c = rest;
          found = true;
          break;
        }
      }
    }
    if (!found) return false;
    // For x^2 - 2x + 5, p = -2 and q = 5, so b^2 = 5 - 1 = 4 and the roots are 1 +- 2i. A value of
    // zero or less would mean real roots.
    const Q b2 = q - p * p / 4;
    if (b2 <= 0) return false;
    mpz_class num = b2.get_num(), den = b2.get_den();
    // The fraction is in lowest terms, so it is the square of a rational exactly when numerator
    // and denominator are both squares.
    if (!mpz_perfect_square_p(num.get_mpz_t()) || !mpz_perfect_square_p(den.get_mpz_t())) return false;
    Q b(sqrt(num), sqrt(den));
    b.canonicalize();
    roots.push_back(CQ{-p / 2, b});
  }
  return true;
}

}  // namespace

node_ptr dravin_lin_alg_dot_product(TarvoEnv_ptr env, node_ptr* u, node_ptr* v, int n)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr s = fzero(env);
  for (int i = 0; i < n; ++i) s = ExprMgr_plus(x, s, ExprMgr_times(x, u[i], v[i]));
  return s;
}

// Row vector times a block of M: n rows, and the m columns that start at `offset`. The caller owns
// the new array.
node_ptr* dravin_lin_alg_dot_product_matrix(TarvoEnv_ptr env, node_ptr* u, node_ptr** M, int n, int m, int offset)
{
  ExprMgr_ptr x = exprs_of(env);
  auto w = new node_ptr[m];
  for (int i = 0; i < m; ++i) {
    w[i] = fzero(env);
    for (int j = 0; j < n; ++j) w[i] = ExprMgr_plus(x, w[i], ExprMgr_times(x, u[j], M[j][offset + i]));
  }
  return w;
}

node_ptr* dravin_lin_alg_scalar_product(TarvoEnv_ptr env, node_ptr* u, node_ptr s, int n)
{
  auto w = new node_ptr[n];
  for (int i = 0; i < n; ++i) w[i] = ExprMgr_times(exprs_of(env), s, u[i]);
  return w;
}

// Adds v into u in place, so u's former entries are replaced.
void dravin_lin_alg_sum(TarvoEnv_ptr env, node_ptr* u, node_ptr* v, int n)
{
  for (int i = 0; i < n; ++i) u[i] = ExprMgr_plus(exprs_of(env), u[i], v[i]);
}

void dravin_lin_alg_print_vector(TarvoEnv_ptr env, FILE* out, const char* title, node_ptr* v, int n)
{
  fprintf(out, "%s\n", title);
  for (int i = 0; i < n; ++i) fprintf(out, "%s%s ", i == 0 ? "" : ", ", printed(env, v[i]).c_str());
  fprintf(out, "\n");
}

void dravin_lin_alg_print_matrix(TarvoEnv_ptr env, FILE* out, const char* title, node_ptr** M, int n)
{
  fprintf(out, "%s\n", title);
  for (int r = 0; r < n; ++r) {
    for (int i = 0; i < n; ++i) fprintf(out, "%s%s ", i == 0 ? "" : ", ", printed(env, M[r][i]).c_str());
    fprintf(out, "\n");
  }
}

void dravin_lin_alg_complex_prod(TarvoEnv_ptr env, Pair_ptr p, Pair_ptr q)
{
  ExprMgr_ptr x = exprs_of(env);
  // All four parts are read before p is written, since the imaginary part still needs the old real
  // part.
  node_ptr a = re(p), b = im(p), c = re(q), d = im(q);
  Pair_set_first(p, norm(env, ExprMgr_minus(x, ExprMgr_times(x, a, c), ExprMgr_times(x, b, d))));
  Pair_set_second(p, norm(env, ExprMgr_plus(x, ExprMgr_times(x, a, d), ExprMgr_times(x, b, c))));
}

void dravin_lin_alg_complex_diff(TarvoEnv_ptr env, Pair_ptr p, Pair_ptr q)
{
  ExprMgr_ptr x = exprs_of(env);
  Pair_set_first(p, norm(env, ExprMgr_minus(x, re(p), re(q))));
  Pair_set_second(p, norm(env, ExprMgr_minus(x, im(p), im(q))));
}

// Entries start as null, and the free function skips null entries, so a partly filled matrix can
// be released.
Pair_ptr** dravin_lin_alg_alloc_comp_matrix(int rows, int cols)
{
  auto M = new Pair_ptr*[rows];
  for (int i = 0; i < rows; ++i) {
    M[i] = new Pair_ptr[cols];
    for (int j = 0; j < cols; ++j) M[i][j] = nullptr;
  }
  return M;
}

void dravin_lin_alg_free_comp_matrix(Pair_ptr** M, int rows, int cols)
{
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      if (M[i][j] != nullptr) Pair_destroy(M[i][j]);
    }
    delete[] M[i];
  }
  delete[] M;
}

// Each entry must already be set. The result has Pairs of its own, so both matrices are freed
// separately.
Pair_ptr** dravin_lin_alg_transpose(Pair_ptr** M, int rows, int cols)
{
  Pair_ptr** T = dravin_lin_alg_alloc_comp_matrix(cols, rows);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) T[j][i] = Pair_create(re(M[i][j]), im(M[i][j]));
  return T;
}

// Reduces M in place, taking pivots only from the first pivot_cols columns; columns up to row_len
// are merely carried along. Rows above a pivot are not cleared, so the result is echelon form, not
// reduced echelon form.
void dravin_lin_alg_row_echelon_form(TarvoEnv_ptr env, Pair_ptr** M, int rows, int pivot_cols, int row_len)
{
  ExprMgr_ptr x = exprs_of(env);
  int i = 0, j = 0;
  while (j < rows && i < pivot_cols) {
    if (!czero(env, M[j][i])) {
      // Multiply the row by 1 / pivot = (re - i im) / |pivot|^2.
      node_ptr mod = norm(env, ExprMgr_plus(x, ExprMgr_times(x, re(M[j][i]), re(M[j][i])),
                                            ExprMgr_times(x, im(M[j][i]), im(M[j][i]))));
      // An integer |pivot|^2 becomes a fraction, so that the divisions are rational.
      if (node_get_type(mod) == NUMBER) mod = ExprMgr_times(x, mod, fone(env));
      node_ptr ir = norm(env, dravin_utils_divide(x, re(M[j][i]), mod));
      node_ptr ii = norm(env, ExprMgr_unary_minus(x, dravin_utils_divide(x, im(M[j][i]), mod)));
      Pair_ptr inv = Pair_create(ir, ii);
      // Starting at column i suffices, as the entries to its left are already zero in this row.
      // The inverse is a separate Pair because the first product turns the pivot itself into 1.
      for (int l = i; l < row_len; ++l) dravin_lin_alg_complex_prod(env, M[j][l], inv);
      Pair_destroy(inv);
      for (int p = j + 1; p < rows; ++p) {
        if (czero(env, M[p][i])) continue;
        // The factor is a copy for the same reason: M[p][i] becomes zero partway through the row.
        Pair_ptr f = Pair_create(re(M[p][i]), im(M[p][i]));
        for (int l = 0; l < row_len; ++l) {
          Pair_ptr t = Pair_create(re(M[j][l]), im(M[j][l]));
          dravin_lin_alg_complex_prod(env, t, f);
          dravin_lin_alg_complex_diff(env, M[p][l], t);
          Pair_destroy(t);
        }
        Pair_destroy(f);
      }
      ++i;
      ++j;
      continue;
    }
    int k = j + 1;
    while (k < rows && czero(env, M[k][i])) ++k;
    if (k < rows) {
      // Only the row pointers are exchanged. Neither index moves, so the next round finds a
      // nonzero pivot here.
      std::swap(M[j], M[k]);
    } else {
      // The column is zero from row j down, so the same row tries the next column.
      ++i;
    }
  }
}

Olist_ptr dravin_lin_alg_kernel(TarvoEnv_ptr env, Pair_ptr** M, int n)
{
  // Stacks M on the identity and transposes, giving rows [M^T | I]. Row operations then act on M's
  // columns, and the right half records the combination used: a row whose left half is zero holds
  // v with M v = 0. For M = [[1, 1], [1, 1]] the second row becomes [0 0 | -1 1], so v = (-1, 1).
  Pair_ptr** B = dravin_lin_alg_alloc_comp_matrix(2 * n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      B[i][j] = Pair_create(norm(env, re(M[i][j])), norm(env, im(M[i][j])));
      B[n + i][j] = Pair_create(i == j ? norm(env, fone(env)) : norm(env, fzero(env)), norm(env, fzero(env)));
    }
  Pair_ptr** T = dravin_lin_alg_transpose(B, 2 * n, n);
  dravin_lin_alg_free_comp_matrix(B, 2 * n, n);
  dravin_lin_alg_row_echelon_form(env, T, n, n, 2 * n);
  Olist_ptr result = Olist_create();
  for (int r = 0; r < n; ++r) {
    bool left_zero = true, right_zero = true;
    for (int c = 0; c < n; ++c) left_zero = left_zero && czero(env, T[r][c]);
    if (!left_zero) continue;
    for (int c = n; c < 2 * n; ++c) right_zero = right_zero && czero(env, T[r][c]);
    if (right_zero) continue;
    auto v = new Pair_ptr[n];
    // The vectors get new Pairs because T, which holds the originals, is freed below.
    for (int c = 0; c < n; ++c) v[c] = Pair_create(re(T[r][n + c]), im(T[r][n + c]));
    Olist_append(result, v);
  }
  dravin_lin_alg_free_comp_matrix(T, n, 2 * n);
  return result;
}

// Solves (A - l I) v = 0 through the kernel. If the value given is no eigenvalue, the kernel is
// trivial and the list comes back empty. The caller owns the list, its Pairs and both arrays in
// each Pair.
Olist_ptr dravin_lin_alg_compute_eigenvectors(TarvoEnv_ptr env, node_ptr** A, Pair_ptr eigenvalue, int n,
                                             bool transpose)
{
  Pair_ptr** C = dravin_lin_alg_alloc_comp_matrix(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      node_ptr a = transpose ? A[j][i] : A[i][j];
      C[i][j] = Pair_create(norm(env, a), norm(env, fzero(env)));
    }
  for (int i = 0; i < n; ++i) dravin_lin_alg_complex_diff(env, C[i][i], eigenvalue);
  Olist_ptr vs = dravin_lin_alg_kernel(env, C, n);
  dravin_lin_alg_free_comp_matrix(C, n, n);
  Olist_ptr result = Olist_create();
  for (Oiter it = Olist_first(vs); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto v = (Pair_ptr*)Oiter_element(it);
    // The kernel yields an array of Pairs, while callers expect a Pair of arrays; the parts are
    // moved over and the old containers freed.
    auto r = new node_ptr[n];
    auto m = new node_ptr[n];
    for (int i = 0; i < n; ++i) {
      r[i] = re(v[i]);
      m[i] = im(v[i]);
      Pair_destroy(v[i]);
    }
    delete[] v;
    Olist_append(result, Pair_create(r, m));
  }
  Olist_destroy(vs);
  return result;
}

// The store: eigenvalue (a complex pair) -> Olist of eigenvectors, never
// empty. Two eigenvalues are one key when both parts are the same nodes.
struct DravinEigenSystem_TAG {
  st_table* table;
  int n;
  node_ptr** A;  // not owned
  TarvoEnv_ptr env;
  TruxEnc_ptr enc;  // not owned: decides which entries are zero
};

// The walk over the store, list by list in table order: the table's
// generator (null once the walk is over), the current eigenvalue, its list
// and the position in it; not valid once every pair was seen.
struct DravinEigenpairIter_TAG {
  st_generator* gen;
  Pair_ptr value;
  Olist_ptr list;
  Oiter pos;
  bool valid;
};

namespace {

int eigenvalue_cmp(const void* a, const void* b)
{
  // Compares node addresses, not values, and returns 0 for equal as the table expects.
  auto p = (Pair_ptr)a, q = (Pair_ptr)b;
  return Pair_get_first(p) == Pair_get_first(q) && Pair_get_second(p) == Pair_get_second(q) ? 0 : 1;
}

int eigenvalue_hash(const void* key, int modulus)
{
  auto p = (Pair_ptr)key;
  // Hashes the same two addresses that the comparison uses, so equal keys share a bin. The order
  // of a walk therefore depends on where the nodes lie, not on the eigenvalues.
  const uintptr_t h = (uintptr_t)Pair_get_first(p) % 65535 + (uintptr_t)Pair_get_second(p) % 65535;
  return (int)(h % (uintptr_t)modulus);
}

// Records the eigenvalue with its eigenvectors; an eigenvalue without one
// is not stored (the pairs given are then freed).
void store_eigenpairs(DravinEigenSystem_ptr self, Pair_ptr value, const std::vector<Pair_ptr>& vectors)
{
  if (vectors.empty()) {
    Pair_destroy(value);
    return;
  }
  Olist_ptr list = Olist_create();
  for (Pair_ptr v : vectors) Olist_append(list, v);
  // The table takes over the key, the list and the vectors; DravinEigenSystem_destroy releases
  // them.
  st_insert(self->table, value, list);
}

// Moves the walk to the first eigenvector of the next eigenvalue the
// table's generator gives; the generator is released at the end.
void next_eigenvalue(DravinEigenpairIter_ptr it)
{
  void* key = nullptr;
  void* list = nullptr;
  if (it->gen != nullptr && st_gen(it->gen, &key, &list)) {
    it->value = (Pair_ptr)key;
    it->list = (Olist_ptr)list;
    // The position needs no end test, because store_eigenpairs never stores an empty list.
    it->pos = Olist_first(it->list);
    it->valid = true;
    return;
  }
  if (it->gen != nullptr) st_free_gen(it->gen);
  // Clearing the pointer keeps DravinEigenpair_destroy from releasing the generator a second time.
  it->gen = nullptr;
  it->value = nullptr;
  it->list = nullptr;
  it->valid = false;
}

}  // namespace

DravinEigenSystem_ptr DravinEigenSystem_create(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr** A, int n)
{
  // The left eigenvectors of A are those of its transpose.
  QMatrix M(n, std::vector<Q>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      mpq_t q;
      mpq_init(q);
      const bool ok = dravin_utils_node_to_mpq(env, norm(env, A[i][j]), q);
      M[j][i] = Q(q);
      // Cleared before the test, so that q is released on the failing path too.
      mpq_clear(q);
      if (!ok) return nullptr;
    }
  // `rest` stays empty when rational_roots gives up on large coefficients. The size test below
  // then rejects the matrix; complex_roots would accept an empty polynomial and leave the system
  // incomplete.
  std::vector<Q> roots, rest;
  std::vector<CQ> pairs;
  // The roots that are not rational must come in rational conjugate pairs.
  if (!rational_roots(char_poly(M), roots, &rest) && (rest.size() < 2 || !complex_roots(rest, pairs))) return nullptr;
  // Each failure returns before this allocation, so none has a table to release.
  auto self = new DravinEigenSystem_TAG();
  self->table = st_init_table(eigenvalue_cmp, eigenvalue_hash);
  self->n = n;
  self->A = A;
  self->env = env;
  self->enc = enc;
  std::vector<Q> seen;
  for (const Q& r : roots) {
    bool dup = false;
    for (const Q& s : seen) dup = dup || s == r;
    // Roots come with multiplicity, but one null space already covers the whole eigenspace. It may
    // be smaller than the multiplicity: [[0, 1], [0, 0]] has the root 0 twice and a single
    // eigenvector, so the store can hold fewer than n pairs.
    if (dup) continue;
    seen.push_back(r);
    QMatrix shifted = M;
    for (int i = 0; i < n; ++i) shifted[i][i] -= r;
    std::vector<Pair_ptr> vectors;
    for (const auto& v : null_space(shifted)) {
      auto re_part = new node_ptr[n];
      auto im_part = new node_ptr[n];
      for (int i = 0; i < n; ++i) {
        re_part[i] = dravin_utils_mpq_to_node(env, v[i].get_mpq_t());
        im_part[i] = fzero(env);
      }
      vectors.push_back(Pair_create(re_part, im_part));
    }
    store_eigenpairs(self, Pair_create(dravin_utils_mpq_to_node(env, r.get_mpq_t()), fzero(env)), vectors);
  }
  // Each conjugate pair: the eigenvalue with the positive imaginary part
  // and the other, whose eigenvectors are the conjugates.
  std::vector<std::pair<Q, Q>> seen_pairs;
  for (const CQ& l : pairs) {
    bool dup = false;
    for (auto& [a, b] : seen_pairs) dup = dup || (a == l.re && b == l.im);
    if (dup) continue;
    seen_pairs.emplace_back(l.re, l.im);
    std::vector<std::vector<CQ>> shifted(n, std::vector<CQ>(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) shifted[i][j] = CQ{M[i][j], 0} - (i == j ? l : CQ{0, 0});
    // The eigenvectors, and those of the conjugate, which follows.
    std::vector<Pair_ptr> vectors, conjugates;
    // One elimination serves both eigenvalues: M is real, so conjugating M v = l v gives the
    // equation for the conjugate. The four arrays are separate, although nodes are shared, because
    // destruction deletes each array.
    for (const auto& v : null_space(shifted)) {
      auto re_part = new node_ptr[n], im_part = new node_ptr[n];
      auto conj_re = new node_ptr[n], conj_im = new node_ptr[n];
      for (int i = 0; i < n; ++i) {
        const Q minus_im = -v[i].im;
        re_part[i] = conj_re[i] = dravin_utils_mpq_to_node(env, v[i].re.get_mpq_t());
        im_part[i] = dravin_utils_mpq_to_node(env, v[i].im.get_mpq_t());
        conj_im[i] = dravin_utils_mpq_to_node(env, minus_im.get_mpq_t());
      }
      vectors.push_back(Pair_create(re_part, im_part));
      conjugates.push_back(Pair_create(conj_re, conj_im));
    }
    const Q minus_im = -l.im;
    store_eigenpairs(self,
                     Pair_create(dravin_utils_mpq_to_node(env, l.re.get_mpq_t()),
                                 dravin_utils_mpq_to_node(env, l.im.get_mpq_t())),
                     vectors);
    store_eigenpairs(self,
                     Pair_create(dravin_utils_mpq_to_node(env, l.re.get_mpq_t()),
                                 dravin_utils_mpq_to_node(env, minus_im.get_mpq_t())),
                     conjugates);
  }
  return self;
}

// Frees keys, lists, vectors and arrays, but neither A nor the encoder. Iterators point into this
// storage and must not be used afterwards.
void DravinEigenSystem_destroy(DravinEigenSystem_ptr self)
{
  st_generator* gen;
  void* key;
  void* list;
  st_foreach_item(self->table, gen, &key, &list)
  {
    auto l = (Olist_ptr)list;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto v = (Pair_ptr)Oiter_element(it);
      delete[](node_ptr*) Pair_get_first(v);
      delete[](node_ptr*) Pair_get_second(v);
      Pair_destroy(v);
    }
    Olist_destroy(l);
    Pair_destroy((Pair_ptr)key);
  }
  st_free_table(self->table);
  delete self;
}

// A zero eigenvalue gives 0 whatever the eigenvector. A real nonzero one still gives 2 if its
// eigenvector has a nonzero imaginary entry, so 1 means that both are real.
int DravinEigenSystem_get_type(DravinEigenSystem_ptr self, Pair_ptr eigenvalue, Pair_ptr eigenvector)
{
  auto zero = [self](node_ptr e) { return dravin_utils_compare_node_num_zero(self->enc, e) == 0; };
  if (zero(re(eigenvalue)) && zero(im(eigenvalue))) return 0;
  if (!zero(im(eigenvalue))) return 2;
  auto imv = (node_ptr*)Pair_get_second(eigenvector);
  for (int i = 0; i < self->n; ++i) {
    if (!zero(imv[i])) return 2;
  }
  return 1;
}

// The iterator holds a live generator, so the table must not change during the walk. The caller
// frees it with DravinEigenpair_destroy; for an empty table it is at its end at once.
DravinEigenpairIter_ptr DravinEigenSystem_get_first(DravinEigenSystem_ptr self)
{
  auto it = new DravinEigenpairIter_TAG{st_init_gen(self->table), nullptr, nullptr, Oiter(), false};
  next_eigenvalue(it);
  return it;
}

bool DravinEigenpair_is_end(DravinEigenpairIter_ptr it) { return !it->valid; }

// Call this only while DravinEigenpair_is_end is false, as the position is advanced without a
// check.
void DravinEigenpair_next(DravinEigenpairIter_ptr it)
{
  it->pos = Oiter_next(it->pos);
  if (Oiter_is_end(it->pos)) next_eigenvalue(it);
}

// Hands out the stored Pairs themselves, not copies, so the caller must not free them. It also
// needs an iterator that is not at its end.
void DravinEigenpair_elements(DravinEigenpairIter_ptr it, Pair_ptr* eigenvalue, Pair_ptr* eigenvector)
{
  *eigenvalue = it->value;
  *eigenvector = (Pair_ptr)Oiter_element(it->pos);
}

void DravinEigenpair_destroy(DravinEigenpairIter_ptr it)
{
  // Only a walk abandoned early still has a generator to release.
  if (it->gen != nullptr) st_free_gen(it->gen);
  delete it;
}
