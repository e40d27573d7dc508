#include "dravin/core/flow/DravinRelAbs.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinTranslateFlow_private.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinLinAlg.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct RelAbs : DravinTranslateFlowBase_TAG {
  int l = 0;
  int m = 0;
  int n = 0;
  bool num_sound = true;
};

ExprMgr_ptr X(RelAbs* s) { return (ExprMgr_ptr)TarvoEnv_get_value(s->dst_env, ENV_EXPR_MANAGER); }
NodeMgr_ptr N(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// A decimal constant precise to 15 digits (a negative one as UMINUS).
node_ptr decimal(TarvoEnv_ptr env, double v)
{
  char buf[64];
  snprintf(buf, sizeof(buf), "%.15g", std::fabs(v));
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr r = NodeMgr_find_node(N(env), NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, buf), nullptr);
  return v < 0 ? NodeMgr_find_node(N(env), UMINUS, r, nullptr) : r;
}

node_ptr ite(RelAbs* s, node_ptr c, node_ptr t, node_ptr e)
{
  return ExprMgr_ite(X(s), c, t, e, nullptr);
}

// A lower bound of ln x for x in (e^-l, e^m]: on e^k < x <= e^(k+1) the
// chord k + (x e^-k - 1) / (e - 1), below ln because ln is concave.
node_ptr ln_lb(RelAbs* s, node_ptr x)
{
  ExprMgr_ptr X_ = X(s);
  const double margin = s->num_sound ? 1e-9 : 0.0;
  auto chord = [&](int k) {
    node_ptr scaled = ExprMgr_minus(X_, ExprMgr_times(X_, x, decimal(s->dst_env, std::exp(-k))), ExprMgr_number(X_, 1));
    node_ptr frac = ExprMgr_divide(X_, scaled, decimal(s->dst_env, 1.718281828459045));
    return ExprMgr_plus(X_, decimal(s->dst_env, k - margin), frac);
  };
  node_ptr r = chord(-s->l);
  for (int k = -s->l + 1; k <= s->m - 1; ++k) {
    r = ite(s, ExprMgr_gt(X_, x, decimal(s->dst_env, std::exp(k))), chord(k), r);
  }
  return r;
}

// ln x is at most 0.12331 above its chord on one interval.
node_ptr ln_ub(RelAbs* s, node_ptr x)
{
  const double gap = 0.12331 + (s->num_sound ? 2e-9 : 0.0);
  return ExprMgr_plus(X(s), ln_lb(s, x), decimal(s->dst_env, gap));
}

// d = ln y - ln x for 0 < x <= y, within the chords; unconstrained outside
// the range of the log scale.
node_ptr log_diff(RelAbs* s, node_ptr d, node_ptr x, node_ptr y)
{
  ExprMgr_ptr X_ = X(s);
  if (s->l == 0) return ExprMgr_true(X_);
  node_ptr outside = ExprMgr_or(X_, ExprMgr_lt(X_, x, decimal(s->dst_env, std::exp(-s->l))),
                                ExprMgr_gt(X_, y, decimal(s->dst_env, std::exp(s->m))));
  node_ptr upper = ExprMgr_le(X_, d, ExprMgr_minus(X_, ln_ub(s, y), ln_lb(s, x)), nullptr);
  node_ptr lower = ExprMgr_le(X_, ExprMgr_minus(X_, ln_lb(s, y), ln_ub(s, x)), d, nullptr);
  return ExprMgr_or(X_, outside, ExprMgr_and(X_, upper, lower));
}

// p grows from s to t as p e^(tau): both zero, or the same sign with |t|
// at least |s| and ln |t| - ln |s| = tau.
node_ptr phi(RelAbs* s, node_ptr tau, node_ptr from, node_ptr to)
{
  ExprMgr_ptr X_ = X(s);
  node_ptr zero = ExprMgr_number(X_, 0);
  node_ptr both_zero = ExprMgr_and(X_, ExprMgr_equal(X_, from, zero, nullptr), ExprMgr_equal(X_, to, zero, nullptr));
  node_ptr pos = ExprMgr_and(X_, ExprMgr_and(X_, ExprMgr_lt(X_, zero, from), ExprMgr_le(X_, from, to, nullptr)),
                             log_diff(s, tau, from, to));
  node_ptr nfrom = ExprMgr_unary_minus(X_, from), nto = ExprMgr_unary_minus(X_, to);
  node_ptr neg = ExprMgr_and(X_, ExprMgr_and(X_, ExprMgr_le(X_, to, from, nullptr), ExprMgr_lt(X_, from, zero)),
                             log_diff(s, tau, nfrom, nto));
  return ExprMgr_or(X_, both_zero, ExprMgr_or(X_, pos, neg));
}

node_ptr next_of(RelAbs* s, node_ptr v) { return NodeMgr_find_node(N(s->dst_env), NEXT, v, nullptr); }

node_ptr lin(RelAbs* s, const std::vector<node_ptr>& coef, const std::vector<node_ptr>& vars, bool next)
{
  ExprMgr_ptr X_ = X(s);
  node_ptr r = ExprMgr_number(X_, 0);
  for (size_t i = 0; i < coef.size(); ++i) {
    r = ExprMgr_plus(X_, r, ExprMgr_times(X_, coef[i], next ? next_of(s, vars[i]) : vars[i]));
  }
  return dravin_utils_normalize_expr(s->dst_env, r);
}

node_ptr rel_abs_sys(DravinTranslateFlowBase_ptr base, DravinDynSys_ptr sys)
{
  auto s = static_cast<RelAbs*>(base);
  TarvoEnv_ptr env = s->dst_env;
  ExprMgr_ptr X_ = X(s);
  DravinDynSys_order_matrix(sys);
  const int n = DravinDynSys_get_vect_length(sys);
  node_ptr* xs = DravinDynSys_get_x_vector(sys);
  node_ptr** A = DravinDynSys_get_A_matrix(sys);
  node_ptr* bs = DravinDynSys_get_b_vector(sys);
  std::vector<node_ptr> x(n), b(n);
  std::vector<std::vector<node_ptr>> a(n, std::vector<node_ptr>(n));
  for (int i = 0; i < n; ++i) {
    x[i] = dravin_translate_flow_base_port(s, xs[i]);
    b[i] = dravin_utils_normalize_expr(env, dravin_translate_flow_base_port(s, bs[i]));
    for (int j = 0; j < n; ++j) a[i][j] = dravin_utils_normalize_expr(env, dravin_translate_flow_base_port(s, A[i][j]));
  }
  if (opt_verbose_level_ge(OptsHandler_of(s->src_env), 1)) {
    DravinDynSys_print(sys, StreamMgr_get_error_stream(StreamMgr_of(s->src_env)));
  }
  int k = n;
  for (int i = 0; i < n; ++i) {
    bool zero = true;
    for (int j = 0; j < n; ++j) zero = zero && dravin_utils_compare_node_num_zero(env, a[i][j]) == 0;
    if (zero) {
      k = i;
      break;
    }
  }
  std::vector<node_ptr*> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = a[i].data();
  node_ptr r = ExprMgr_true(X_);
  if (k > 0) {
    DravinEigenSystem_ptr eig = DravinEigenSystem_create(env, rows.data(), k, true);
    if (eig == nullptr) {
      ErrorMgr_rpterr(ErrorMgr_of(s->src_env), "Dravin cannot compute the eigenvalues of the flow exactly.\n");
    }
    DravinEigenpairIter_ptr it = DravinEigenSystem_get_first(eig);
    for (; !DravinEigenpair_is_end(it); DravinEigenpair_next(it)) {
      Pair_ptr value, vector;
      DravinEigenpair_elements(it, &value, &vector);
      auto u = (node_ptr*)Pair_get_first(vector);
      std::vector<node_ptr> u1(u, u + k), x1(x.begin(), x.begin() + k), x2(x.begin() + k, x.end());
      // w = u A12, the coupling of the projection to the constant-rate
      // variables.
      std::vector<node_ptr> w(n - k);
      bool w_zero = true;
      for (int j = k; j < n; ++j) {
        node_ptr e = ExprMgr_number(X_, 0);
        for (int i = 0; i < k; ++i) e = ExprMgr_plus(X_, e, ExprMgr_times(X_, u[i], a[i][j]));
        w[j - k] = dravin_utils_normalize_expr(env, e);
        w_zero = w_zero && dravin_utils_compare_node_num_zero(env, w[j - k]) == 0;
      }
      node_ptr ub1 = ExprMgr_number(X_, 0), wb2 = ExprMgr_number(X_, 0);
      for (int i = 0; i < k; ++i) ub1 = ExprMgr_plus(X_, ub1, ExprMgr_times(X_, u[i], b[i]));
      for (int j = k; j < n; ++j) wb2 = ExprMgr_plus(X_, wb2, ExprMgr_times(X_, w[j - k], b[j]));
      node_ptr lambda = (node_ptr)Pair_get_first(value);
      const int type = DravinEigenSystem_get_type(eig, value, vector);
      node_ptr c;
      if (type == 0) {
        if (!w_zero) continue;
        node_ptr p = lin(s, u1, x1, false), pn = lin(s, u1, x1, true);
        c = ExprMgr_equal(X_, ExprMgr_minus(X_, pn, p),
                          dravin_utils_normalize_expr(env, ExprMgr_times(X_, ub1, s->delta)), nullptr);
      } else if (type == 1) {
        // p(x) = u.x1 + (1/l)(w.x2) + (1/l)(u.b1 + (1/l)(w.b2))
        node_ptr inv = dravin_utils_divide(X_, ExprMgr_number(X_, 1), lambda);
        std::vector<node_ptr> coef = u1, vars = x1;
        for (int j = k; j < n; ++j) {
          coef.push_back(ExprMgr_times(X_, inv, w[j - k]));
          vars.push_back(x[j]);
        }
        node_ptr cst = ExprMgr_times(X_, inv, ExprMgr_plus(X_, ub1, ExprMgr_times(X_, inv, wb2)));
        node_ptr p = dravin_utils_normalize_expr(env, ExprMgr_plus(X_, lin(s, coef, vars, false), cst));
        node_ptr pn = dravin_utils_normalize_expr(env, ExprMgr_plus(X_, lin(s, coef, vars, true), cst));
        const int sign = dravin_utils_compare_node_num_zero(env, lambda);
        node_ptr tau = ExprMgr_times(X_, sign > 0 ? lambda : dravin_utils_normalize_expr(env, ExprMgr_unary_minus(X_, lambda)),
                                     s->delta);
        c = sign > 0 ? phi(s, tau, p, pn) : phi(s, tau, pn, p);
      } else {
        UTILS_UNREACHABLE();
      }
      r = ExprMgr_and(X_, r, c);
    }
    DravinEigenpair_destroy(it);
    DravinEigenSystem_destroy(eig);
  }
  NodeMgr_ptr nodes = N(env);
  for (int i = k; i < n; ++i) {
    node_ptr change = ExprMgr_minus(X_, next_of(s, x[i]), x[i]);
    r = ExprMgr_and(X_, r, NodeMgr_find_node(nodes, EQUAL, change, ExprMgr_times(X_, b[i], s->delta)));
  }
  return ExprMgr_and(X_, r, dravin_translate_flow_base_get_zero_flow(s, sys));
}

}  // namespace

DravinTranslateFlowBase_ptr DravinRelAbs_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env, SymbTable_ptr src_st,
                                                node_ptr delta, int l_exp, int m_exp, int n_turns, bool num_sound)
{
  auto s = new RelAbs();
  dravin_translate_flow_base_init(s, src_env, dst_env, src_st, delta);
  s->l = l_exp;
  s->m = m_exp;
  s->n = n_turns;
  s->num_sound = num_sound;
  s->discretize_sys = rel_abs_sys;
  return s;
}

void DravinRelAbs_destroy(DravinTranslateFlowBase_ptr self) { DravinTranslateFlowBase_destroy(self); }

node_ptr dravin_rel_abs_omega_a(TarvoEnv_ptr env, node_ptr a, node_ptr b)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr na = ExprMgr_unary_minus(x, a), nb = ExprMgr_unary_minus(x, b), zero = ExprMgr_number(x, 0);
  auto both = [&](node_ptr c1, node_ptr c2) { return ExprMgr_and(x, c1, c2); };
  struct Row {
    node_ptr cond;
    int value;
  } rows[] = {
      {both(ExprMgr_ge(x, a, nb, nullptr), ExprMgr_gt(x, nb, zero)), 7},
      {both(ExprMgr_gt(x, nb, a), ExprMgr_ge(x, a, zero, nullptr)), 6},
      {both(ExprMgr_ge(x, nb, na, nullptr), ExprMgr_gt(x, na, zero)), 5},
      {both(ExprMgr_gt(x, na, nb), ExprMgr_ge(x, nb, zero, nullptr)), 4},
      {both(ExprMgr_ge(x, na, b, nullptr), ExprMgr_gt(x, b, zero)), 3},
      {both(ExprMgr_gt(x, b, na), ExprMgr_ge(x, na, zero, nullptr)), 2},
      {both(ExprMgr_ge(x, b, a, nullptr), ExprMgr_gt(x, a, zero)), 1},
  };
  node_ptr r = ExprMgr_number(x, 0);
  for (int i = 6; i >= 0; --i) {
    r = ExprMgr_ite(x, rows[i].cond, ExprMgr_number(x, rows[i].value), r, nullptr);
  }
  return r;
}
