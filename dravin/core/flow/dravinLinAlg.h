// Linear algebra over exact expressions: vectors and matrices of expression
// nodes, complex numbers as Pairs (real part, imaginary part) of nodes,
// Gaussian elimination, null spaces and eigenvectors; and the eigen system
// of a matrix of rational constants, a store from eigenvalue to its
// eigenvectors. Every entry computed here is in the exact normal form of
// dravinExact.h, and zero tests are exact.
//
// The eigen system is computed exactly: the characteristic polynomial by
// the Faddeev-LeVerrier recurrence over GMP rationals, its rational roots,
// its complex roots a + ib with rational a and b (found as quadratic
// factors, guessed numerically and checked by exact division), and a basis
// of each eigenspace (over the complex rationals for a complex eigenvalue).
// Both eigenvalues of a conjugate pair are stored, the second with the
// conjugate eigenvectors. A matrix
// with an irrational eigenvalue, or a complex one whose parts are not
// rational, has no exact eigen system here: creation then answers null.
//
// Creation computes the system instead of stopping for want of a numerical
// library: the HRELTL discretisation reads der(x) = a x + b through the
// relational abstraction of its exact solution, which needs the eigen
// system of the 1 by 1 matrix (a). Without it that flow falls back to an
// Euler step, and the satisfiability of
//   x = 1 & G (STEP -> next(x) = x) & G der(x) = -x & F x <= 0
// is reported satisfiable (x = e^-t never reaches 0).
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Pair_TAG* Pair_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct DravinEigenSystem_TAG* DravinEigenSystem_ptr;
typedef struct DravinEigenpairIter_TAG* DravinEigenpairIter_ptr;

// Vectors (arrays of n nodes); new arrays are freed with delete[].
node_ptr dravin_lin_alg_dot_product(TarvoEnv_ptr env, node_ptr* u, node_ptr* v, int n);
node_ptr* dravin_lin_alg_dot_product_matrix(TarvoEnv_ptr env, node_ptr* u, node_ptr** M, int n, int m, int offset);
node_ptr* dravin_lin_alg_scalar_product(TarvoEnv_ptr env, node_ptr* u, node_ptr s, int n);
void dravin_lin_alg_sum(TarvoEnv_ptr env, node_ptr* u, node_ptr* v, int n);
void dravin_lin_alg_print_matrix(TarvoEnv_ptr env, FILE* out, const char* title, node_ptr** M, int n);
void dravin_lin_alg_print_vector(TarvoEnv_ptr env, FILE* out, const char* title, node_ptr* v, int n);

// Complex numbers and matrices of them (rows of Pair_ptr).
void dravin_lin_alg_complex_prod(TarvoEnv_ptr env, Pair_ptr p, Pair_ptr q);
void dravin_lin_alg_complex_diff(TarvoEnv_ptr env, Pair_ptr p, Pair_ptr q);
Pair_ptr** dravin_lin_alg_alloc_comp_matrix(int rows, int cols);
void dravin_lin_alg_free_comp_matrix(Pair_ptr** M, int rows, int cols);
Pair_ptr** dravin_lin_alg_transpose(Pair_ptr** M, int rows, int cols);
void dravin_lin_alg_row_echelon_form(TarvoEnv_ptr env, Pair_ptr** M, int rows, int pivot_cols, int row_len);
// Vectors (new arrays of n new pairs) spanning the null space of M.
Olist_ptr dravin_lin_alg_kernel(TarvoEnv_ptr env, Pair_ptr** M, int n);
// Eigenvectors of A (of its transpose with the flag) for an eigenvalue:
// an Olist of Pairs (array of n real parts, array of n imaginary parts).
Olist_ptr dravin_lin_alg_compute_eigenvectors(TarvoEnv_ptr env, node_ptr** A, Pair_ptr eigenvalue, int n,
                                             bool transpose);

// The eigen system of the n by n top-left block of A (entries must be
// rational constants): its eigenvalues with their left eigenvectors (rows
// u with u A = l u, those of the transpose); null when some eigenvalue is
// not exact (above). The encoder (not owned) decides which parts are zero.
DravinEigenSystem_ptr DravinEigenSystem_create(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr** A, int n);
void DravinEigenSystem_destroy(DravinEigenSystem_ptr self);
// 0 zero eigenvalue, 1 real with a real eigenvector, 2 complex.
// The eigenpairs are walked list by list in the table's order.
int DravinEigenSystem_get_type(DravinEigenSystem_ptr self, Pair_ptr eigenvalue, Pair_ptr eigenvector);
DravinEigenpairIter_ptr DravinEigenSystem_get_first(DravinEigenSystem_ptr self);
bool DravinEigenpair_is_end(DravinEigenpairIter_ptr it);
void DravinEigenpair_next(DravinEigenpairIter_ptr it);
void DravinEigenpair_elements(DravinEigenpairIter_ptr it, Pair_ptr* eigenvalue, Pair_ptr* eigenvector);
void DravinEigenpair_destroy(DravinEigenpairIter_ptr it);
