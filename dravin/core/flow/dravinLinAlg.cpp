#include "dravin/core/flow/dravinLinAlg.h"

#include <gmpxx.h>

#include <cstdlib>
#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
node_ptr norm(TarvoEnv_ptr env, node_ptr e) { return dravin_utils_normalize_expr(env, e); }
node_ptr fzero(TarvoEnv_ptr env) { return dravin_utils_num_frac(exprs_of(env), "0", "1"); }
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
  if (v > mpz_class("1000000000000")) return false;
  for (mpz_class d = 1; d * d <= v; ++d) {
    if (v % d == 0) {
      out.push_back(d);
      if (d * d != v) out.push_back(v / d);
    }
  }
  return true;
}

// The rational roots of c with multiplicity; false when some root is not
// rational (or the coefficients are too large to search).
bool rational_roots(std::vector<Q> c, std::vector<Q>& roots)
{
  while (c.size() > 1 && c[0] == 0) {
    roots.push_back(0);
    c.erase(c.begin());
  }
  if (c.size() == 1) return true;
  mpz_class l = 1;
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
        while (c.size() > 1 && eval_poly(c, r) == 0) {
          roots.push_back(r);
          c = deflate(c, r);
        }
      }
    }
  }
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
    if (p == rows) continue;
    std::swap(M[p], M[r]);
    Q inv = 1 / M[r][c];
    for (auto& v : M[r]) v *= inv;
    for (size_t i = 0; i < rows; ++i) {
      if (i == r || M[i][c] == 0) continue;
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
      if (pivot_of_col[c] >= 0) v[c] = -M[pivot_of_col[c]][free];
    }
    basis.push_back(v);
  }
  return basis;
}

}  // namespace

node_ptr dravin_lin_alg_dot_product(TarvoEnv_ptr env, node_ptr* u, node_ptr* v, int n)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr s = fzero(env);
  for (int i = 0; i < n; ++i) s = ExprMgr_plus(x, s, ExprMgr_times(x, u[i], v[i]));
  return s;
}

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

Pair_ptr** dravin_lin_alg_transpose(Pair_ptr** M, int rows, int cols)
{
  Pair_ptr** T = dravin_lin_alg_alloc_comp_matrix(cols, rows);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) T[j][i] = Pair_create(re(M[i][j]), im(M[i][j]));
  return T;
}

void dravin_lin_alg_row_echelon_form(TarvoEnv_ptr env, Pair_ptr** M, int rows, int pivot_cols, int row_len)
{
  ExprMgr_ptr x = exprs_of(env);
  int i = 0, j = 0;
  while (j < rows && i < pivot_cols) {
    if (!czero(env, M[j][i])) {
      // Multiply the row by 1 / pivot = (re - i im) / |pivot|^2.
      node_ptr mod = norm(env, ExprMgr_plus(x, ExprMgr_times(x, re(M[j][i]), re(M[j][i])),
                                            ExprMgr_times(x, im(M[j][i]), im(M[j][i]))));
      node_ptr ir = norm(env, dravin_utils_divide(x, re(M[j][i]), mod));
      node_ptr ii = norm(env, ExprMgr_unary_minus(x, dravin_utils_divide(x, im(M[j][i]), mod)));
      Pair_ptr inv = Pair_create(ir, ii);
      for (int l = i; l < row_len; ++l) dravin_lin_alg_complex_prod(env, M[j][l], inv);
      Pair_destroy(inv);
      for (int p = j + 1; p < rows; ++p) {
        if (czero(env, M[p][i])) continue;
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
      std::swap(M[j], M[k]);
    } else {
      ++i;
    }
  }
}

Olist_ptr dravin_lin_alg_kernel(TarvoEnv_ptr env, Pair_ptr** M, int n)
{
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
    for (int c = 0; c < n; ++c) v[c] = Pair_create(re(T[r][n + c]), im(T[r][n + c]));
    Olist_append(result, v);
  }
  dravin_lin_alg_free_comp_matrix(T, n, 2 * n);
  return result;
}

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

struct DravinEigenSystem_TAG {
  TarvoEnv_ptr env;
  int n;
  std::vector<std::pair<Pair_ptr, std::vector<Pair_ptr>>> pairs;  // eigenvalue, eigenvectors (each non-empty)
};

struct DravinEigenpairIter_TAG {
  DravinEigenSystem_ptr sys;
  size_t value = 0;
  size_t vector = 0;
};

DravinEigenSystem_ptr DravinEigenSystem_create(TarvoEnv_ptr env, node_ptr** A, int n, bool left)
{
  QMatrix M(n, std::vector<Q>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      mpq_t q;
      mpq_init(q);
      const bool ok = dravin_utils_node_to_mpq(env, norm(env, A[i][j]), q);
      M[left ? j : i][left ? i : j] = Q(q);
      mpq_clear(q);
      if (!ok) return nullptr;
    }
  std::vector<Q> roots;
  if (!rational_roots(char_poly(M), roots)) return nullptr;
  auto self = new DravinEigenSystem_TAG();
  self->env = env;
  self->n = n;
  std::vector<Q> seen;
  for (const Q& r : roots) {
    bool dup = false;
    for (const Q& s : seen) dup = dup || s == r;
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
    if (vectors.empty()) continue;
    self->pairs.push_back({Pair_create(dravin_utils_mpq_to_node(env, r.get_mpq_t()), fzero(env)), vectors});
  }
  return self;
}

void DravinEigenSystem_destroy(DravinEigenSystem_ptr self)
{
  for (auto& [value, vectors] : self->pairs) {
    for (Pair_ptr v : vectors) {
      delete[](node_ptr*) Pair_get_first(v);
      delete[](node_ptr*) Pair_get_second(v);
      Pair_destroy(v);
    }
    Pair_destroy(value);
  }
  delete self;
}

int DravinEigenSystem_get_type(DravinEigenSystem_ptr self, Pair_ptr eigenvalue, Pair_ptr eigenvector)
{
  TarvoEnv_ptr env = self->env;
  if (czero(env, eigenvalue)) return 0;
  if (!is_zero(env, im(eigenvalue))) return 2;
  auto imv = (node_ptr*)Pair_get_second(eigenvector);
  for (int i = 0; i < self->n; ++i) {
    if (!is_zero(env, imv[i])) return 2;
  }
  return 1;
}

DravinEigenpairIter_ptr DravinEigenSystem_get_first(DravinEigenSystem_ptr self)
{
  auto it = new DravinEigenpairIter_TAG();
  it->sys = self;
  return it;
}

bool DravinEigenpair_is_end(DravinEigenpairIter_ptr it) { return it->value >= it->sys->pairs.size(); }

void DravinEigenpair_next(DravinEigenpairIter_ptr it)
{
  if (++it->vector >= it->sys->pairs[it->value].second.size()) {
    ++it->value;
    it->vector = 0;
  }
}

void DravinEigenpair_elements(DravinEigenpairIter_ptr it, Pair_ptr* eigenvalue, Pair_ptr* eigenvector)
{
  *eigenvalue = it->sys->pairs[it->value].first;
  *eigenvector = it->sys->pairs[it->value].second[it->vector];
}

void DravinEigenpair_destroy(DravinEigenpairIter_ptr it) { delete it; }
