// Exact linear algebra against direct rational computation, and the stop
// of the eigen system and of the relational abstraction that asks for one.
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
#include "flow_env.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"

namespace {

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

// The eigenvalues would come from a library this system does not link:
// asking for an eigen system, of any matrix, ends with the internal error.
TEST(DravinLinAlg, EigenSystemNeedsTheEigenvalueLibrary)
{
  FlowEnv e;
  const std::vector<std::vector<int>> matrices[] = {{{2, 0}, {0, 3}}, {{0, -1}, {1, 0}}, {{0, 2}, {1, 0}}};
  for (const auto& m : matrices) {
    const int n = (int)m.size();
    std::vector<std::vector<node_ptr>> rows(n, std::vector<node_ptr>(n));
    std::vector<node_ptr*> Ap(n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) rows[i][j] = e.num(m[i][j]);
      Ap[i] = rows[i].data();
    }
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { DravinEigenSystem_create(e.env, Ap.data(), n, true); }));
    const std::string err = e.take_err();
    EXPECT_NE(err.find("*** internal error *** \nCannot compute the eigensystem without linking the LAPACK library!\n"),
              std::string::npos)
        << err;
  }
}

// The relational abstraction stops where it asks for the eigen system of
// the flow's matrix: the discretisation ends with the internal error, also
// for a matrix whose rows are all zero, and at verbose level 1 the system
// has been printed before.
TEST(DravinRelAbs, StopsAtTheEigenSystem)
{
  FlowEnv e;
  const char* decls = "x : continuous; y : continuous; delta : real;";
  for (const char* preds : {"der(x) = -x + y & der(y) = -2 * y + 1", "der(x) = 1 & der(y) = 2"}) {
    node_ptr dyn = e.hformula(decls, preds);
    Set_t vars = Set_MakeSingleton((Set_Element_t)e.var("x"));
    vars = Set_AddMember(vars, (Set_Element_t)e.var("y"));
    DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.st(), e.find(TRUEEXP), vars, e.var("delta"));
    Set_ReleaseSet(vars);
    DravinDynSys_add_dynamic(sys, car(dyn), false);
    DravinDynSys_add_dynamic(sys, cdr(dyn), false);
    OptsHandler_ptr opts = OptsHandler_of(e.env);
    set_verbose_level(opts, 1);
    DravinTranslateFlowBase_ptr ra = DravinRelAbs_create(e.env, e.env, e.st(), nullptr, e.var("delta"), 2, 2, 1, true);
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { DravinTranslateFlowBase_discretize_sys(ra, sys); }));
    set_verbose_level(opts, 0);
    DravinTranslateFlowBase_destroy(ra);
    DravinDynSys_destroy(sys);
    const std::string err = e.take_err();
    const size_t stop = err.find("Cannot compute the eigensystem without linking the LAPACK library!\n");
    EXPECT_NE(stop, std::string::npos) << preds << "\n" << err;
    EXPECT_EQ(err.find("Processing eigenvalue"), std::string::npos) << err;
    EXPECT_GT(stop, 0u) << err;
    e.take_out();
  }
}

}  // namespace
