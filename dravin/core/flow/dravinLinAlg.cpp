#include "dravin/core/flow/dravinLinAlg.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/st.h"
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
      // An integer |pivot|^2 becomes a fraction, so that the divisions are rational.
      if (node_get_type(mod) == NUMBER) mod = ExprMgr_times(x, mod, fone(env));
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

// The store: eigenvalue (a complex pair) -> Olist of eigenvectors, never
// empty. Two eigenvalues are one key when both parts are the same nodes.
struct DravinEigenSystem_TAG {
  st_table* table;
  // The eigenvalues in the order they were stored: the walk follows it, so
  // that the eigenpairs (and what is built from them) come in the same
  // order on every run; the table's own order depends on node addresses.
  std::vector<Pair_ptr> order;
  int n;
  node_ptr** A;  // not owned
  TarvoEnv_ptr env;
};

// The walk over the store, list by list: the system and the position of
// the current eigenvalue in its storing order, the eigenvalue, its list and
// the position in it; not valid once every pair was seen.
struct DravinEigenpairIter_TAG {
  DravinEigenSystem_ptr system;
  size_t next;
  Pair_ptr value;
  Olist_ptr list;
  Oiter pos;
  bool valid;
};

namespace {

int eigenvalue_cmp(const void* a, const void* b)
{
  auto p = (Pair_ptr)a, q = (Pair_ptr)b;
  return Pair_get_first(p) == Pair_get_first(q) && Pair_get_second(p) == Pair_get_second(q) ? 0 : 1;
}

int eigenvalue_hash(const void* key, int modulus)
{
  auto p = (Pair_ptr)key;
  const uintptr_t h = (uintptr_t)Pair_get_first(p) % 65535 + (uintptr_t)Pair_get_second(p) % 65535;
  return (int)(h % (uintptr_t)modulus);
}

// Moves the walk to the first eigenvector of the next stored eigenvalue.
void next_eigenvalue(DravinEigenpairIter_ptr it)
{
  void* list = nullptr;
  if (it->next < it->system->order.size() &&
      st_lookup(it->system->table, it->system->order[it->next], &list)) {
    it->value = it->system->order[it->next++];
    it->list = (Olist_ptr)list;
    it->pos = Olist_first(it->list);
    it->valid = true;
    return;
  }
  it->next = it->system->order.size();
  it->value = nullptr;
  it->list = nullptr;
  it->valid = false;
}

}  // namespace

// The eigenvalues of A would come from a numerical library (LAPACK) that
// this system does not link: the empty store is made and the request ends
// with an internal error, so nothing after the creation runs.
[[noreturn]] DravinEigenSystem_ptr DravinEigenSystem_create(TarvoEnv_ptr env, node_ptr** A, int n, bool)
{
  auto self = new DravinEigenSystem_TAG();
  self->table = st_init_table(eigenvalue_cmp, eigenvalue_hash);
  self->n = n;
  self->A = A;
  self->env = env;
  DravinEigenSystem_destroy(self);
  ErrorMgr_internal_error(ErrorMgr_of(env), "Cannot compute the eigensystem without linking the LAPACK library!\n");
}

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
  auto it = new DravinEigenpairIter_TAG{self, 0, nullptr, nullptr, Oiter(), false};
  next_eigenvalue(it);
  return it;
}

bool DravinEigenpair_is_end(DravinEigenpairIter_ptr it) { return !it->valid; }

void DravinEigenpair_next(DravinEigenpairIter_ptr it)
{
  it->pos = Oiter_next(it->pos);
  if (Oiter_is_end(it->pos)) next_eigenvalue(it);
}

void DravinEigenpair_elements(DravinEigenpairIter_ptr it, Pair_ptr* eigenvalue, Pair_ptr* eigenvector)
{
  *eigenvalue = it->value;
  *eigenvector = (Pair_ptr)Oiter_element(it->pos);
}

void DravinEigenpair_destroy(DravinEigenpairIter_ptr it) { delete it; }
