// Exact linear algebra against direct rational computation, and the
// relational abstraction of linear flows checked sound on sampled steps of
// the exact flow (computed with 256-bit floats by the matrix exponential).
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"

#include <algorithm>
#include <random>

#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinRelAbs.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinLinAlg.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "flow_env.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"

namespace {

// An SMT encoder over a table of its own, for the eigen systems of
// constant matrices.
struct ConstEnc {
  TruxEnc_ptr enc;
  explicit ConstEnc(FlowEnv& e)
  {
    e.formula("c : real;", "TRUE");
    enc = dravin_utils_create_all_enc(e.st(), false, false, false, nullptr);
  }
  ~ConstEnc() { dravin_utils_destroy_all_enc(enc); }
};

node_ptr q(FlowEnv& e, const mpq_class& v) { return dravin_utils_mpq_to_node(e.env, v.get_mpq_t()); }

mpq_class val(FlowEnv& e, node_ptr n)
{
  mpq_class r;
  EXPECT_TRUE(e.eval(n, {}, r)) << e.print(n);
  return r;
}

Pair_ptr** real_matrix(FlowEnv& e, const std::vector<std::vector<int>>& m)
{
  const int n = (int)m.size();
  Pair_ptr** M = dravin_lin_alg_alloc_comp_matrix(n, (int)m[0].size());
  for (int i = 0; i < n; ++i)
    for (size_t j = 0; j < m[0].size(); ++j) M[i][j] = Pair_create(e.num(m[i][j]), e.num(0));
  return M;
}

TEST(DravinLinAlg, ComplexArithmeticEchelonAndKernel)
{
  FlowEnv e;
  Pair_ptr p = Pair_create(e.num(1), e.num(2)), r = Pair_create(e.num(3), e.num(4));
  dravin_lin_alg_complex_prod(e.env, p, r);
  EXPECT_EQ(val(e, (node_ptr)Pair_get_first(p)), -5);
  EXPECT_EQ(val(e, (node_ptr)Pair_get_second(p)), 10);
  Pair_destroy(p);
  Pair_destroy(r);
  Pair_ptr** M = real_matrix(e, {{0, 1}, {2, 0}});
  dravin_lin_alg_row_echelon_form(e.env, M, 2, 2, 2);
  EXPECT_EQ(val(e, (node_ptr)Pair_get_first(M[0][0])), 1);
  EXPECT_EQ(val(e, (node_ptr)Pair_get_first(M[0][1])), 0);
  EXPECT_EQ(val(e, (node_ptr)Pair_get_first(M[1][1])), 1);
  dravin_lin_alg_free_comp_matrix(M, 2, 2);
  M = real_matrix(e, {{1, 1}, {1, 1}});
  Olist_ptr k = dravin_lin_alg_kernel(e.env, M, 2);
  ASSERT_EQ(Olist_get_size(k), 1);
  auto v = (Pair_ptr*)Oiter_element(Olist_first(k));
  EXPECT_EQ(val(e, (node_ptr)Pair_get_first(v[0])), -val(e, (node_ptr)Pair_get_first(v[1])));
  EXPECT_NE(val(e, (node_ptr)Pair_get_first(v[0])), 0);
  for (int i = 0; i < 2; ++i) Pair_destroy(v[i]);
  delete[] v;
  Olist_destroy(k);
  dravin_lin_alg_free_comp_matrix(M, 2, 2);
  M = real_matrix(e, {{1, 0}, {0, 1}});
  k = dravin_lin_alg_kernel(e.env, M, 2);
  EXPECT_EQ(Olist_get_size(k), 0);
  Olist_destroy(k);
  dravin_lin_alg_free_comp_matrix(M, 2, 2);
  EXPECT_EQ(e.print(dravin_lin_alg_dot_product(e.env, nullptr, nullptr, 0)), "f'0/1");
  // Eigenvectors of diag(2, 3) for 2: multiples of (1, 0).
  node_ptr r0[2] = {e.num(2), e.num(0)}, r1[2] = {e.num(0), e.num(3)};
  node_ptr* A[2] = {r0, r1};
  Pair_ptr two = Pair_create(e.num(2), e.num(0));
  Olist_ptr vs = dravin_lin_alg_compute_eigenvectors(e.env, A, two, 2, false);
  ASSERT_EQ(Olist_get_size(vs), 1);
  auto ev = (Pair_ptr)Oiter_element(Olist_first(vs));
  EXPECT_EQ(val(e, ((node_ptr*)Pair_get_first(ev))[1]), 0);
  EXPECT_NE(val(e, ((node_ptr*)Pair_get_first(ev))[0]), 0);
  delete[](node_ptr*) Pair_get_first(ev);
  delete[](node_ptr*) Pair_get_second(ev);
  Pair_destroy(ev);
  Olist_destroy(vs);
  Pair_destroy(two);
  FILE* out = tmpfile();
  node_ptr abc[3] = {e.atom("a"), e.atom("b"), e.atom("c")};
  dravin_lin_alg_print_vector(e.env, out, "V", abc, 3);
  rewind(out);
  char buf[64] = {0};
  fread(buf, 1, sizeof(buf) - 1, out);
  fclose(out);
  EXPECT_STREQ(buf, "V\na , b , c \n");
}

// Random singular matrices: every kernel vector is mapped to zero, and
// the kernel has dimension n - rank.
TEST(DravinLinAlg, RandomKernels)
{
  FlowEnv e;
  std::mt19937 rng(3);
  int checks = 0;
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + (int)(rng() % 3);
    const int rank = (int)(rng() % n);
    // M = L R with L n x rank, R rank x n: rank at most `rank`.
    std::vector<std::vector<mpq_class>> L(n, std::vector<mpq_class>(rank)), R(rank, std::vector<mpq_class>(n)),
        M(n, std::vector<mpq_class>(n));
    for (auto& row : L)
      for (auto& v : row) v = (int)(rng() % 7) - 3;
    for (auto& row : R)
      for (auto& v : row) v = (int)(rng() % 7) - 3;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int l = 0; l < rank; ++l) M[i][j] += L[i][l] * R[l][j];
    // Rank of M by elimination.
    auto W = M;
    int rk = 0;
    for (int c = 0; c < n && rk < n; ++c) {
      int p = rk;
      while (p < n && W[p][c] == 0) ++p;
      if (p == n) continue;
      std::swap(W[p], W[rk]);
      for (int i = rk + 1; i < n; ++i) {
        mpq_class f = W[i][c] / W[rk][c];
        for (int j = 0; j < n; ++j) W[i][j] -= f * W[rk][j];
      }
      ++rk;
    }
    Pair_ptr** C = dravin_lin_alg_alloc_comp_matrix(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) C[i][j] = Pair_create(q(e, M[i][j]), e.num(0));
    Olist_ptr k = dravin_lin_alg_kernel(e.env, C, n);
    EXPECT_EQ(Olist_get_size(k), n - rk);
    for (Oiter it = Olist_first(k); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto v = (Pair_ptr*)Oiter_element(it);
      for (int i = 0; i < n; ++i) {
        mpq_class s = 0;
        for (int j = 0; j < n; ++j) s += M[i][j] * val(e, (node_ptr)Pair_get_first(v[j]));
        EXPECT_EQ(s, 0);
        ++checks;
      }
      for (int i = 0; i < n; ++i) Pair_destroy(v[i]);
      delete[] v;
    }
    Olist_destroy(k);
    dravin_lin_alg_free_comp_matrix(C, n, n);
  }
  EXPECT_GT(checks, 20);
}

// Random A = P D P^-1 with integer eigenvalues: the eigen system finds
// them, and each pair satisfies u A = lambda u exactly.
TEST(DravinLinAlg, RandomEigenSystems)
{
  FlowEnv e;
  ConstEnc ce(e);
  std::mt19937 rng(9);
  int pairs = 0;
  for (int round = 0; round < 25; ++round) {
    const int n = 2 + (int)(rng() % 2);
    // P unit upper triangular times a permutation-free lower part: invertible.
    std::vector<std::vector<mpq_class>> P(n, std::vector<mpq_class>(n)), Pi(n, std::vector<mpq_class>(n)),
        A(n, std::vector<mpq_class>(n));
    for (int i = 0; i < n; ++i) {
      P[i][i] = 1;
      for (int j = i + 1; j < n; ++j) P[i][j] = (int)(rng() % 5) - 2;
    }
    // Inverse of a unit upper triangular matrix by back substitution.
    for (int c = 0; c < n; ++c) {
      for (int i = n - 1; i >= 0; --i) {
        mpq_class s = i == c ? 1 : 0;
        for (int j = i + 1; j < n; ++j) s -= P[i][j] * Pi[j][c];
        Pi[i][c] = s;
      }
    }
    std::vector<int> d(n);
    for (int& v : d) v = (int)(rng() % 7) - 3;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int l = 0; l < n; ++l) A[i][j] += P[i][l] * d[l] * Pi[l][j];
    std::vector<std::vector<node_ptr>> rows(n, std::vector<node_ptr>(n));
    std::vector<node_ptr*> Ap(n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) rows[i][j] = q(e, A[i][j]);
      Ap[i] = rows[i].data();
    }
    DravinEigenSystem_ptr es = DravinEigenSystem_create(e.env, ce.enc, Ap.data(), n);
    ASSERT_NE(es, nullptr);
    int dim = 0;
    DravinEigenpairIter_ptr it = DravinEigenSystem_get_first(es);
    for (; !DravinEigenpair_is_end(it); DravinEigenpair_next(it)) {
      Pair_ptr value, vector;
      DravinEigenpair_elements(it, &value, &vector);
      mpq_class lambda = val(e, (node_ptr)Pair_get_first(value));
      EXPECT_NE(std::find(d.begin(), d.end(), lambda.get_num().get_si()), d.end());
      auto u = (node_ptr*)Pair_get_first(vector);
      for (int j = 0; j < n; ++j) {
        mpq_class s = 0;
        for (int i = 0; i < n; ++i) s += val(e, u[i]) * A[i][j];
        EXPECT_EQ(s, lambda * val(e, u[j]));
      }
      EXPECT_EQ(DravinEigenSystem_get_type(es, value, vector), lambda == 0 ? 0 : 1);
      ++dim;
      ++pairs;
    }
    EXPECT_EQ(dim, n);  // diagonalisable: a full basis of eigenvectors
    DravinEigenpair_destroy(it);
    DravinEigenSystem_destroy(es);
  }
  EXPECT_GT(pairs, 50);
}

// The store keeps one entry per eigenvalue with all of its eigenvectors:
// a double eigenvalue is walked once per eigenvector, both times as the
// same key, and a walk left before its end is released with its iterator.
TEST(DravinLinAlg, EigenStoreWalksListByList)
{
  FlowEnv e;
  ConstEnc ce(e);
  std::vector<std::vector<node_ptr>> rows = {{e.num(2), e.num(0), e.num(0)},
                                             {e.num(0), e.num(2), e.num(0)},
                                             {e.num(0), e.num(0), e.num(5)}};
  std::vector<node_ptr*> Ap = {rows[0].data(), rows[1].data(), rows[2].data()};
  DravinEigenSystem_ptr es = DravinEigenSystem_create(e.env, ce.enc, Ap.data(), 3);
  ASSERT_NE(es, nullptr);
  std::vector<Pair_ptr> values;
  DravinEigenpairIter_ptr it = DravinEigenSystem_get_first(es);
  for (; !DravinEigenpair_is_end(it); DravinEigenpair_next(it)) {
    Pair_ptr value, vector;
    DravinEigenpair_elements(it, &value, &vector);
    values.push_back(value);
  }
  DravinEigenpair_destroy(it);
  ASSERT_EQ(values.size(), 3u);
  // The two pairs of eigenvalue 2 follow each other with one key.
  int twos = 0;
  for (size_t i = 0; i < values.size(); ++i) twos += val(e, (node_ptr)Pair_get_first(values[i])) == 2 ? 1 : 0;
  EXPECT_EQ(twos, 2);
  EXPECT_TRUE(values[0] == values[1] || values[1] == values[2]);
  EXPECT_NE(values[0], values[2]);
  it = DravinEigenSystem_get_first(es);
  EXPECT_FALSE(DravinEigenpair_is_end(it));
  DravinEigenpair_destroy(it);
  DravinEigenSystem_destroy(es);
}

// Complex eigenvalues with rational parts come as one eigenvalue a + ib
// (b > 0) per conjugate pair, with complex left eigenvectors checked
// exactly; irrational eigenvalues give no system.
TEST(DravinLinAlg, ComplexEigenSystems)
{
  FlowEnv e;
  ConstEnc ce(e);
  struct Case {
    std::vector<std::vector<int>> A;
    int pairs;  // conjugate pairs listed, -1: no exact system
  } cases[] = {
      {{{0, -1}, {1, 0}}, 1},                        // rotation, +-i
      {{{-1, -2}, {2, -1}}, 1},                      // damped, -1 +- 2i
      {{{0, -1, 0}, {1, 0, 0}, {0, 0, 3}}, 1},       // +-i and 3
      {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, -4}, {0, 0, 1, 0}}, 2},  // +-i, +-2i (degree 4)
      {{{0, -2}, {1, 0}}, -1},                       // +-i sqrt(2)
      {{{0, 2}, {1, 0}}, -1},                        // +-sqrt(2)
  };
  for (const Case& c : cases) {
    const int n = (int)c.A.size();
    std::vector<std::vector<node_ptr>> rows(n, std::vector<node_ptr>(n));
    std::vector<node_ptr*> Ap(n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) rows[i][j] = e.num(c.A[i][j]);
      Ap[i] = rows[i].data();
    }
    DravinEigenSystem_ptr es = DravinEigenSystem_create(e.env, ce.enc, Ap.data(), n);
    if (c.pairs < 0) {
      EXPECT_EQ(es, nullptr);
      continue;
    }
    ASSERT_NE(es, nullptr);
    int complex_pairs = 0, conjugates = 0;
    std::vector<std::pair<mpq_class, mpq_class>> above, below;  // (a, |b|) of b > 0 and of b < 0
    DravinEigenpairIter_ptr it = DravinEigenSystem_get_first(es);
    for (; !DravinEigenpair_is_end(it); DravinEigenpair_next(it)) {
      Pair_ptr value, vector;
      DravinEigenpair_elements(it, &value, &vector);
      const mpq_class a = val(e, (node_ptr)Pair_get_first(value)), b = val(e, (node_ptr)Pair_get_second(value));
      auto ur = (node_ptr*)Pair_get_first(vector);
      auto ui = (node_ptr*)Pair_get_second(vector);
      // (ur + i ui) A = (a + ib) (ur + i ui)
      for (int j = 0; j < n; ++j) {
        mpq_class sr = 0, si = 0;
        for (int i = 0; i < n; ++i) {
          sr += val(e, ur[i]) * c.A[i][j];
          si += val(e, ui[i]) * c.A[i][j];
        }
        EXPECT_EQ(sr, a * val(e, ur[j]) - b * val(e, ui[j]));
        EXPECT_EQ(si, a * val(e, ui[j]) + b * val(e, ur[j]));
      }
      // Every eigenvalue with b > 0 comes with its conjugate.
      if (b != 0) {
        EXPECT_EQ(DravinEigenSystem_get_type(es, value, vector), 2);
        if (b > 0) {
          ++complex_pairs;
          above.emplace_back(a, b);
        } else {
          ++conjugates;
          below.emplace_back(a, -b);
        }
      }
    }
    EXPECT_EQ(complex_pairs, c.pairs);
    EXPECT_EQ(conjugates, c.pairs);
    std::sort(above.begin(), above.end());
    std::sort(below.begin(), below.end());
    EXPECT_EQ(above, below);
    DravinEigenpair_destroy(it);
    DravinEigenSystem_destroy(es);
  }
}

// exp(M d) y for the augmented matrix M = [[A, b], [0, 0]], by its power
// series in 256-bit floats, returned as exact rationals of those floats.
std::vector<mpq_class> flow(const std::vector<std::vector<mpq_class>>& A, const std::vector<mpq_class>& b,
                            const std::vector<mpq_class>& x0, const mpq_class& d)
{
  const size_t n = x0.size();
  std::vector<mpf_class> y(n + 1, mpf_class(0, 256)), term(n + 1, mpf_class(0, 256));
  for (size_t i = 0; i < n; ++i) term[i] = mpf_class(x0[i], 256);
  term[n] = 1;
  y = term;
  for (int j = 1; j < 200; ++j) {
    std::vector<mpf_class> next(n + 1, mpf_class(0, 256));
    for (size_t i = 0; i < n; ++i) {
      mpf_class s(0, 256);
      for (size_t l = 0; l < n; ++l) s += mpf_class(A[i][l], 256) * term[l];
      s += mpf_class(b[i], 256) * term[n];
      next[i] = s * mpf_class(d, 256) / j;
    }
    term = next;
    for (size_t i = 0; i <= n; ++i) y[i] += term[i];
  }
  std::vector<mpq_class> r;
  for (size_t i = 0; i < n; ++i) r.push_back(mpq_class(y[i]));
  return r;
}

struct Flow {
  const char* preds;
  std::vector<std::vector<mpq_class>> A;
  std::vector<mpq_class> b;
};

TEST(DravinRelAbs, SoundOnSampledSteps)
{
  FlowEnv e;
  const char* decls = "x : continuous; y : continuous; z : continuous; delta : real;";
  const char* names[3] = {"x", "y", "z"};
  Flow flows[] = {
      {"der(x) = -x", {{-1}}, {0}},
      {"der(x) = -x + 2", {{-1}}, {2}},
      {"der(x) = 2 * x - 1", {{2}}, {-1}},
      {"der(x) = -x + y & der(y) = -2 * y + 1", {{-1, 1}, {0, -2}}, {0, 1}},
      {"der(x) = x + z & der(y) = 3 * y & der(z) = 3", {{1, 0, 1}, {0, 3, 0}, {0, 0, 0}}, {0, 0, 3}},
      // Complex eigenvalues: a rotation, a damped and a growing
      // oscillation, one with a constant-rate variable among its rates.
      {"der(x) = -y & der(y) = x", {{0, -1}, {1, 0}}, {0, 0}},
      {"der(x) = -x - 2 * y & der(y) = 2 * x - y", {{-1, -2}, {2, -1}}, {0, 0}},
      {"der(x) = x - y + 1 & der(y) = x + y", {{1, -1}, {1, 1}}, {1, 0}},
      {"der(x) = -y + z & der(y) = x & der(z) = 1", {{0, -1, 1}, {1, 0, 0}, {0, 0, 0}}, {0, 0, 1}},
      // Two constant-rate variables, one of them read by the other rate.
      {"der(x) = y + 1 & der(y) = 2 & der(z) = 3", {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 2, 3}},
  };
  std::mt19937 rng(17);
  int checks = 0, excluded = 0;
  for (const Flow& f : flows) {
    const size_t n = f.b.size();
    for (int scale : {0, 3}) {
      node_ptr preds = e.hformula(decls, f.preds);
      Set_t vars = Set_MakeEmpty();
      for (size_t i = 0; i < n; ++i) vars = Set_AddMember(vars, (Set_Element_t)e.var(names[i]));
      DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
      Set_ReleaseSet(vars);
      std::vector<node_ptr> parts;
      std::function<void(node_ptr)> split = [&](node_ptr p) {
        if (node_get_type(p) == AND) {
          split(car(p));
          split(cdr(p));
        } else {
          DravinDynSys_add_dynamic(sys, p, false);
        }
      };
      split(preds);
      ASSERT_TRUE(DravinDynSys_is_lhs_with_const(sys)) << f.preds;
      DravinTranslateFlowBase_ptr ra =
          DravinRelAbs_create(e.env, e.env, e.st(), nullptr, e.var("delta"), scale, scale, 0, true);
      node_ptr abs = DravinTranslateFlowBase_discretize_sys(ra, sys);
      DravinTranslateFlowBase_destroy(ra);
      DravinDynSys_destroy(sys);
      for (int sample = 0; sample < 40; ++sample) {
        std::vector<mpq_class> x0(n);
        for (auto& v : x0) {
          v = mpq_class((int)(rng() % 41) - 20, 8);
          v.canonicalize();
        }
        mpq_class d((int)(rng() % 17), 8);
        d.canonicalize();
        std::vector<mpq_class> x1 = flow(f.A, f.b, x0, d);
        std::map<node_ptr, mpq_class> at = {{e.var("delta"), d}};
        for (size_t i = 0; i < n; ++i) {
          at[e.var(names[i])] = x0[i];
          at[e.find(NEXT, e.var(names[i]))] = x1[i];
        }
        EXPECT_TRUE(e.holds(abs, at)) << f.preds << " from " << x0[0] << " in " << d;
        ++checks;
        // A far-off end value is excluded when time passes.
        at[e.find(NEXT, e.var(names[0]))] = x1[0] + 100;
        if (d > 0 && !e.holds(abs, at)) ++excluded;
      }
    }
  }
  EXPECT_EQ(checks, 800);
  EXPECT_GT(excluded, 500);
}

}  // namespace

namespace {

// A rotation around a centre that a parameter c moves, der(x) = -y and
// der(y) = x + c: the constant term is not a number, and the phase and
// amplitude of the projections (their constants read c) still bound every
// step: real steps satisfy the relation, far-off ends do not.
TEST(DravinRelAbs, ComplexPairWithAParameter)
{
  FlowEnv e;
  node_ptr preds = e.hformula("x : continuous; y : continuous; c : real; delta : real;", "der(x) = -y & der(y) = x + c");
  Set_t vars = Set_MakeSingleton((Set_Element_t)e.var("x"));
  vars = Set_AddMember(vars, (Set_Element_t)e.var("y"));
  DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
  Set_ReleaseSet(vars);
  DravinDynSys_add_dynamic(sys, car(preds), false);
  DravinDynSys_add_dynamic(sys, cdr(preds), false);
  DravinTranslateFlowBase_ptr ra = DravinRelAbs_create(e.env, e.env, e.st(), nullptr, e.var("delta"), 2, 2, 1, true);
  node_ptr abs = DravinTranslateFlowBase_discretize_sys(ra, sys);
  DravinTranslateFlowBase_destroy(ra);
  DravinDynSys_destroy(sys);
  std::mt19937 rng(11);
  int excluded = 0;
  for (int sample = 0; sample < 40; ++sample) {
    auto pick = [&](int range, int den) {
      mpq_class v((int)(rng() % (2 * range + 1)) - range, den);
      v.canonicalize();
      return v;
    };
    const mpq_class x0 = pick(20, 8), y0 = pick(20, 8), c = pick(8, 4), d = pick(8, 8) + 1;
    std::vector<mpq_class> x1 = flow({{0, -1}, {1, 0}}, {0, c}, {x0, y0}, d);
    std::map<node_ptr, mpq_class> at = {{e.var("delta"), d}, {e.var("c"), c}, {e.var("x"), x0}, {e.var("y"), y0},
                                        {e.find(NEXT, e.var("x")), x1[0]}, {e.find(NEXT, e.var("y")), x1[1]}};
    EXPECT_TRUE(e.holds(abs, at)) << "from (" << x0 << ", " << y0 << ") with c " << c << " in " << d;
    at[e.find(NEXT, e.var("x"))] = x1[0] + 100;
    if (!e.holds(abs, at)) ++excluded;
  }
  EXPECT_EQ(excluded, 40);
}

// At verbose level 1 every eigenvalue is reported as it is processed (the
// conjugate of a complex one skipped), the defines are listed at the end,
// and with the option DRAVIN_RELABS_DBG set the abstraction of each real
// eigenvalue goes to that file, defines expanded.
TEST(DravinRelAbs, MessagesAndDebugFile)
{
  FlowEnv e;
  node_ptr preds = e.hformula("x : continuous; y : continuous; z : continuous; delta : real;",
                              "der(x) = -y & der(y) = x & der(z) = -z");
  SymbLayer_ptr layer = SymbTable_create_layer(e.st(), "relabs_debug", SYMB_LAYER_POS_BOTTOM);
  char path[] = "/tmp/zelk_relabs_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  OptsHandler_ptr opts = OptsHandler_of(e.env);
  ASSERT_TRUE(OptsHandler_register_user_option(opts, "DRAVIN_RELABS_DBG", path));
  set_verbose_level(opts, 1);
  Set_t vars = Set_MakeEmpty();
  for (const char* v : {"x", "y", "z"}) vars = Set_AddMember(vars, (Set_Element_t)e.var(v));
  DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
  Set_ReleaseSet(vars);
  std::function<void(node_ptr)> split = [&](node_ptr p) {
    if (node_get_type(p) == AND) {
      split(car(p));
      split(cdr(p));
    } else {
      DravinDynSys_add_dynamic(sys, p, false);
    }
  };
  split(preds);
  DravinTranslateFlowBase_ptr ra = DravinRelAbs_create(e.env, e.env, e.st(), layer, e.var("delta"), 2, 2, 1, true);
  DravinTranslateFlowBase_discretize_sys(ra, sys);
  DravinTranslateFlowBase_destroy(ra);
  DravinDynSys_destroy(sys);
  set_verbose_level(opts, 0);
  const std::string err = e.take_err(), out = e.take_out();
  for (const char* m : {"Processing eigenvalue (", "Eigenvector (Real part)", "Img part", "The eigenvalue is real\n",
                        "lambda < 0\n", "p(x) = ", "Define for p(x) := __RA_px_", "Real eigen abs := ",
                        "The eigenvalue is complex\n", "Skipped complex conjugate eigenvalue\n", "q(x) = ",
                        "Phase abstraction: ", "Amplitude abstraction: "}) {
    EXPECT_NE(err.find(m), std::string::npos) << m << "\n" << err;
  }
  // One conjugate pair: processed once, skipped once.
  EXPECT_EQ(err.find("Skipped complex conjugate eigenvalue"), err.rfind("Skipped complex conjugate eigenvalue"));
  EXPECT_EQ(out.rfind("Rel abs defines\n", 0), 0u) << out;
  EXPECT_NE(out.find("__RA_px_0 := "), std::string::npos) << out;
  FILE* f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  std::string debug;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) debug.append(buf, n);
  fclose(f);
  unlink(path);
  // One real eigenvalue, -1, over z; the abstraction without defines.
  EXPECT_EQ(debug.rfind("--EV\n-1\n--p(x)\n", 0), 0u) << debug;
  EXPECT_NE(debug.find("\n--abs\n"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("__RA_"), std::string::npos) << debug;
}

// The eigen-decomposition covers the rows up to the last constant-rate
// one: with der(x) = -x and two constant rates, the block of x and y has
// the eigenvalues -1 and 0, and the zero one relates y's two ends by its
// rate; z, the last row, moves by its rate alone.
// The entries of the system are read as rationals: z moves by f'3/1.
TEST(DravinRelAbs, EigenBlockEndsAtTheLastConstantRateRow)
{
  FlowEnv e;
  node_ptr preds = e.hformula("x : continuous; y : continuous; z : continuous; delta : real;",
                              "der(x) = -x & der(y) = 2 & der(z) = 3");
  OptsHandler_ptr opts = OptsHandler_of(e.env);
  set_verbose_level(opts, 1);
  Set_t vars = Set_MakeEmpty();
  for (const char* v : {"x", "y", "z"}) vars = Set_AddMember(vars, (Set_Element_t)e.var(v));
  DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
  Set_ReleaseSet(vars);
  std::function<void(node_ptr)> split = [&](node_ptr p) {
    if (node_get_type(p) == AND) {
      split(car(p));
      split(cdr(p));
    } else {
      DravinDynSys_add_dynamic(sys, p, false);
    }
  };
  split(preds);
  DravinTranslateFlowBase_ptr ra = DravinRelAbs_create(e.env, e.env, e.st(), nullptr, e.var("delta"), 2, 2, 1, true);
  const std::string abs = e.print(DravinTranslateFlowBase_discretize_sys(ra, sys));
  DravinTranslateFlowBase_destroy(ra);
  DravinDynSys_destroy(sys);
  set_verbose_level(opts, 0);
  const std::string err = e.take_err();
  e.take_out();
  EXPECT_NE(abs.find("next(z) - z = 3.0 * delta"), std::string::npos) << abs;
  size_t pairs = 0;
  for (size_t at = err.find("Processing eigenvalue ("); at != std::string::npos;
       at = err.find("Processing eigenvalue (", at + 1))
    ++pairs;
  EXPECT_EQ(pairs, 2u) << err;
  EXPECT_NE(err.find("The eigenvalue is real\n"), std::string::npos) << err;
  EXPECT_NE(err.find("The eigenvalue is zero\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Zero eigen abs := "), std::string::npos) << err;
}

// The rotation der(x) = -y, der(y) = x: steps of every length up to two
// turns satisfy the relation, and steps that turn the wrong way, stop at
// the origin or change the amplitude are excluded. The projections are
// defines of the given layer, numbered from the first free number.
TEST(DravinRelAbs, RotationPhaseAndAmplitude)
{
  FlowEnv e;
  node_ptr preds = e.hformula("x : continuous; y : continuous; delta : real;", "der(x) = -y & der(y) = x");
  SymbLayer_ptr layer = SymbTable_create_layer(e.st(), "relabs_test", SYMB_LAYER_POS_BOTTOM);
  auto abstraction = [&]() {
    Set_t vars = Set_MakeSingleton((Set_Element_t)e.var("x"));
    vars = Set_AddMember(vars, (Set_Element_t)e.var("y"));
    DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
    Set_ReleaseSet(vars);
    DravinDynSys_add_dynamic(sys, car(preds), false);
    DravinDynSys_add_dynamic(sys, cdr(preds), false);
    DravinTranslateFlowBase_ptr ra = DravinRelAbs_create(e.env, e.env, e.st(), layer, e.var("delta"), 2, 2, 1, true);
    node_ptr abs = DravinTranslateFlowBase_discretize_sys(ra, sys);
    DravinTranslateFlowBase_destroy(ra);
    DravinDynSys_destroy(sys);
    return abs;
  };
  node_ptr abs = Compile_FlattenSexpExpandDefine(e.st(), abstraction(), nullptr);
  for (const char* name : {"__RA_px_0", "__RA_qx_0", "__RA_qlb_0", "__RA_qub_0", "__RA_qlb_next_0", "__RA_qub_next_0"})
    EXPECT_TRUE(SymbTable_is_symbol_define(e.st(), e.var(name))) << name;
  // Another discretiser over the same layer takes the next numbers.
  abstraction();
  EXPECT_TRUE(SymbTable_is_symbol_define(e.st(), e.var("__RA_px_1")));

  const std::vector<std::vector<mpq_class>> A = {{0, -1}, {1, 0}};
  auto holds = [&](mpq_class x0, mpq_class y0, mpq_class d, mpq_class x1, mpq_class y1) {
    std::map<node_ptr, mpq_class> at = {{e.var("delta"), d},         {e.var("x"), x0},
                                        {e.var("y"), y0},            {e.find(NEXT, e.var("x")), x1},
                                        {e.find(NEXT, e.var("y")), y1}};
    return e.holds(abs, at);
  };
  std::mt19937 rng(5);
  for (int k = 0; k <= 50; ++k) {
    mpq_class d(k, 4);
    d.canonicalize();
    mpq_class x0((int)(rng() % 41) - 20, 8), y0((int)(rng() % 41) - 20, 8);
    x0.canonicalize();
    y0.canonicalize();
    std::vector<mpq_class> x1 = flow(A, {0, 0}, {x0, y0}, d);
    EXPECT_TRUE(holds(x0, y0, d, x1[0], x1[1])) << "from (" << x0 << ", " << y0 << ") in " << d;
  }
  const mpq_class tenth(1, 10);
  EXPECT_FALSE(holds(1, 0, tenth, -1, 0));  // half a turn in a tenth
  EXPECT_FALSE(holds(1, 0, 4, -1, 0));      // 4 radians end in the octant after
  EXPECT_FALSE(holds(1, 0, tenth, 0, -1));  // backwards
  EXPECT_FALSE(holds(0, 0, tenth, tenth, 0));  // off the origin
  EXPECT_FALSE(holds(1, 0, tenth, 2, 0));      // the amplitude doubles
  EXPECT_FALSE(holds(1, 0, tenth, tenth, 0));  // or shrinks to a tenth
  EXPECT_TRUE(holds(0, 0, 3, 0, 0));
}

}  // namespace
