#include "dravin/core/flow/DravinRelAbs.h"

#include <gmpxx.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinTranslateFlow_private.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinLinAlg.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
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
  // Boolean, BDD and SMT encodings of the destination table, all its layers
  // committed: the zero tests of the matrix and the eigenvectors.
  TruxEnc_ptr encoder = nullptr;
  SymbLayer_ptr layer = nullptr;                 // where the defines go; none: expressions stay inline
  std::unordered_map<node_ptr, node_ptr> defines;  // expression -> the define standing for it
  std::vector<std::pair<node_ptr, node_ptr>> made;  // (define, expression) in the order made
  std::string debug_name;  // the option DRAVIN_RELABS_DBG when registered: the debug file
  FILE* debug = nullptr;   // open during one discretisation
  ~RelAbs() override
  {
    if (encoder != nullptr) dravin_utils_destroy_all_enc(encoder);
  }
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

// The define standing for `e`: the one made for it before, or a new one
// named prefix<k> with the first k not yet declared.
node_ptr define(RelAbs* s, const char* prefix, node_ptr e)
{
  if (s->layer == nullptr) return e;
  auto it = s->defines.find(e);
  if (it != s->defines.end()) return it->second;
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(s->dst_env, ENV_STRING_MGR);
  node_ptr name = nullptr;
  for (int k = 0;; ++k) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s%d", prefix, k);
    node_ptr atom = NodeMgr_find_node(N(s->dst_env), ATOM, (node_ptr)UStringMgr_find_string(strings, buf), nullptr);
    name = NodeMgr_find_node(N(s->dst_env), DOT, nullptr, atom);
    if (SymbLayer_can_declare_define(s->layer, name)) break;
  }
  SymbLayer_declare_define(s->layer, name, nullptr, e);
  s->defines.emplace(e, name);
  s->made.emplace_back(name, e);
  return name;
}

// `e` with every define made here replaced by its expression, recursively.
node_ptr expand(RelAbs* s, node_ptr e, std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (e == nullptr || s->made.empty()) return e;
  auto hit = memo.find(e);
  if (hit != memo.end()) return hit->second;
  node_ptr r = e;
  switch (node_get_type(e)) {
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case ATOM: break;
    case DOT: {
      for (auto& [name, body] : s->made) {
        if (name == e) {
          r = expand(s, body, memo);
          break;
        }
      }
      break;
    }
    default:
      r = NodeMgr_find_node(N(s->dst_env), node_get_type(e), expand(s, car(e), memo), expand(s, cdr(e), memo));
  }
  memo.emplace(e, r);
  return r;
}

MasterPrinter_ptr printer(RelAbs* s) { return (MasterPrinter_ptr)TarvoEnv_get_value(s->dst_env, ENV_WFF_PRINTER); }
bool verbose(RelAbs* s) { return opt_verbose_level_ge(OptsHandler_of(s->src_env), 1); }

// A progress message on the error stream at verbose level 1 and above.
template <typename... Args>
void say(RelAbs* s, const char* fmt, Args... args)
{
  if (verbose(s)) StreamMgr_nprint_error(StreamMgr_of(s->src_env), printer(s), fmt, args...);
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
  return define(s, "__RA_log_ln_lb_", r);
}

// ln x is at most 0.12331 above its chord on one interval.
node_ptr ln_ub(RelAbs* s, node_ptr x)
{
  const double gap = 0.12331 + (s->num_sound ? 2e-9 : 0.0);
  return define(s, "__RA_log_ln_ub_", ExprMgr_plus(X(s), ln_lb(s, x), decimal(s->dst_env, gap)));
}

// d = ln y - ln x for x in [x_lo, x_hi] and y in [y_lo, y_hi] (all
// positive), within the chords: d <= ln y_hi - ln x_lo and
// d >= ln y_lo - ln x_hi. Unconstrained when a bound leaves the range of
// the log scale (a chord bounds ln on its own interval only).
node_ptr log_diff_between(RelAbs* s, node_ptr d, node_ptr x_lo, node_ptr x_hi, node_ptr y_lo, node_ptr y_hi)
{
  ExprMgr_ptr X_ = X(s);
  if (s->l == 0) return ExprMgr_true(X_);
  node_ptr low = decimal(s->dst_env, std::exp(-s->l)), high = decimal(s->dst_env, std::exp(s->m));
  node_ptr outside = ExprMgr_or(X_, ExprMgr_or(X_, ExprMgr_lt(X_, x_lo, low), ExprMgr_gt(X_, x_hi, high)),
                                ExprMgr_or(X_, ExprMgr_lt(X_, y_lo, low), ExprMgr_gt(X_, y_hi, high)));
  node_ptr upper = define(s, "__RA_log_diff_ub_", ExprMgr_le(X_, d, ExprMgr_minus(X_, ln_ub(s, y_hi), ln_lb(s, x_lo)), nullptr));
  node_ptr lower = define(s, "__RA_log_diff_lb_", ExprMgr_le(X_, ExprMgr_minus(X_, ln_lb(s, y_lo), ln_ub(s, x_hi)), d, nullptr));
  return define(s, "__RA_log_diff_", ExprMgr_or(X_, outside, ExprMgr_and(X_, upper, lower)));
}

// d = ln y - ln x for 0 < x <= y.
node_ptr log_diff(RelAbs* s, node_ptr d, node_ptr x, node_ptr y) { return log_diff_between(s, d, x, x, y, y); }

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

/* ---------------------------------------------- complex eigenvalues */

// Rationals (the eigenvalue and its eigenvector) and complex numbers over
// expressions (the coefficients, which read the rows of the variables with
// constant rates and the constant terms, parameters among them).
struct CQ {
  mpq_class re, im;
};
struct CE {
  node_ptr re, im;
};

bool to_q(TarvoEnv_ptr env, node_ptr n, mpq_class& out)
{
  mpq_t q;
  mpq_init(q);
  const bool ok = dravin_utils_node_to_mpq(env, dravin_utils_normalize_expr(env, n), q);
  out = mpq_class(q);
  mpq_clear(q);
  return ok;
}

node_ptr qnode(RelAbs* s, const mpq_class& v) { return dravin_utils_mpq_to_node(s->dst_env, v.get_mpq_t()); }

CE add(RelAbs* s, const CE& x, const CE& y) { return {ExprMgr_plus(X(s), x.re, y.re), ExprMgr_plus(X(s), x.im, y.im)}; }
CE mul(RelAbs* s, const CQ& x, const CE& y)
{
  ExprMgr_ptr X_ = X(s);
  node_ptr xr = qnode(s, x.re), xi = qnode(s, x.im);
  return {ExprMgr_minus(X_, ExprMgr_times(X_, xr, y.re), ExprMgr_times(X_, xi, y.im)),
          ExprMgr_plus(X_, ExprMgr_times(X_, xr, y.im), ExprMgr_times(X_, xi, y.re))};
}
// A complex number times a real expression.
CE scale(RelAbs* s, const CE& x, node_ptr r) { return {ExprMgr_times(X(s), x.re, r), ExprMgr_times(X(s), x.im, r)}; }
CE of_q(RelAbs* s, const CQ& x) { return {qnode(s, x.re), qnode(s, x.im)}; }
CQ inverse(const CQ& x)
{
  const mpq_class d = x.re * x.re + x.im * x.im;
  return {x.re / d, -x.im / d};
}

// c0 + sum c_i v_i (over next(v_i) with `next`).
node_ptr affine(RelAbs* s, const std::vector<node_ptr>& c, const std::vector<node_ptr>& v, node_ptr c0, bool next)
{
  ExprMgr_ptr X_ = X(s);
  node_ptr r = c0;
  for (size_t i = 0; i < c.size(); ++i) r = ExprMgr_plus(X_, r, ExprMgr_times(X_, c[i], next ? next_of(s, v[i]) : v[i]));
  return dravin_utils_normalize_expr(s->dst_env, r);
}

node_ptr absolute(RelAbs* s, node_ptr e)
{
  ExprMgr_ptr X_ = X(s);
  return ite(s, ExprMgr_ge(X_, e, ExprMgr_number(X_, 0), nullptr), e, ExprMgr_unary_minus(X_, e));
}

// pi is between these two decimals.
const mpq_class kPiLow("314159265358979/100000000000000"), kPiHigh("314159265358980/100000000000000");

// For an eigenvalue a + ib (b > 0) with left eigenvector u of the rows that
// read the ODE variables, z = u.x1 + (w.x2 + (u.b1 + w.b2 / l) ) / l with
// l = a + ib and w = u A12 moves as z e^(l t): its point (p, q) = (Re z,
// Im z) turns by the angle b t while its amplitude r = |z| grows as
// r e^(a t). The step relates the two ends of the flow by
//   phase: z and z' are both zero or both not; otherwise the octant of
//     z' (0 to 7, omega) is that of z advanced by some D >= 0 with
//     (D - 1) pi/4 <= b delta <= (D + 1) pi/4, for D below 8 (n + 1) full
//     turns, any octant once b delta is past that;
//   amplitude: max(|p|, |q|) <= r <= |p| + |q| at both ends, and r' >= r
//     (a > 0), r' <= r (a < 0) or both (a = 0) on those bounds, with
//     a delta = ln r' - ln r bounded through the chords of ln.
// Every constraint holds on every exact step: the relation over-
// approximates the flow. A12 and b may hold expressions that the flow
// keeps (parameters): the coefficients of p and q are then expressions.
node_ptr complex_abs(RelAbs* s, const CQ& lambda, const std::vector<CQ>& u, const std::vector<std::vector<node_ptr>>& A,
                     const std::vector<node_ptr>& b, const std::vector<node_ptr>& x, int k)
{
  ExprMgr_ptr X_ = X(s);
  const int n = (int)x.size();
  const CQ inv = inverse(lambda);
  node_ptr zero = ExprMgr_number(X_, 0);
  std::vector<CE> coef(n, CE{zero, zero});
  CE c1{zero, zero}, c2{zero, zero};
  for (int i = 0; i < k; ++i) {
    coef[i] = of_q(s, u[i]);
    c1 = add(s, c1, scale(s, of_q(s, u[i]), b[i]));
  }
  for (int j = k; j < n; ++j) {
    CE w{zero, zero};
    for (int i = 0; i < k; ++i) w = add(s, w, scale(s, of_q(s, u[i]), A[i][j]));
    coef[j] = mul(s, inv, w);
    c2 = add(s, c2, scale(s, w, b[j]));
  }
  const CE c0 = mul(s, inv, add(s, c1, mul(s, inv, c2)));
  std::vector<node_ptr> pre(n), pim(n);
  for (int i = 0; i < n; ++i) {
    pre[i] = dravin_utils_normalize_expr(s->dst_env, coef[i].re);
    pim[i] = dravin_utils_normalize_expr(s->dst_env, coef[i].im);
  }
  node_ptr c0re = dravin_utils_normalize_expr(s->dst_env, c0.re), c0im = dravin_utils_normalize_expr(s->dst_env, c0.im);
  node_ptr P = define(s, "__RA_px_", affine(s, pre, x, c0re, false));
  node_ptr Q = define(s, "__RA_qx_", affine(s, pim, x, c0im, false));
  node_ptr Pn = affine(s, pre, x, c0re, true);
  node_ptr Qn = affine(s, pim, x, c0im, true);
  say(s, "p(x) = %N\nq(x) = %N\n", P, Q);
  node_ptr at_zero = ExprMgr_and(X_, ExprMgr_equal(X_, P, zero, nullptr), ExprMgr_equal(X_, Q, zero, nullptr));
  node_ptr at_zero_next = ExprMgr_and(X_, ExprMgr_equal(X_, Pn, zero, nullptr), ExprMgr_equal(X_, Qn, zero, nullptr));
  // Phase.
  node_ptr turn = ExprMgr_times(X_, qnode(s, lambda.im), s->delta);
  node_ptr w = dravin_rel_abs_omega_a(s->dst_env, P, Q);
  node_ptr wn = dravin_rel_abs_omega_a(s->dst_env, Pn, Qn);
  node_ptr advance = ExprMgr_minus(X_, wn, w);
  const int octants = 8 * (s->n + 1);
  node_ptr phase = ExprMgr_false(X_);
  for (int r = 0; r < 8; ++r) {
    node_ptr moved = ExprMgr_or(X_, ExprMgr_equal(X_, advance, ExprMgr_number(X_, r), nullptr),
                                ExprMgr_equal(X_, advance, ExprMgr_number(X_, r - 8), nullptr));
    node_ptr swept = ExprMgr_false(X_);
    for (int d = r; d < octants; d += 8) {
      node_ptr upper = ExprMgr_le(X_, turn, qnode(s, mpq_class(d + 1) * kPiHigh / 4), nullptr);
      node_ptr lower = d == 0 ? ExprMgr_true(X_) : ExprMgr_ge(X_, turn, qnode(s, mpq_class(d - 1) * kPiLow / 4), nullptr);
      swept = ExprMgr_or(X_, swept, ExprMgr_and(X_, lower, upper));
    }
    phase = ExprMgr_or(X_, phase, ExprMgr_and(X_, moved, swept));
  }
  phase = ExprMgr_or(X_, phase, ExprMgr_ge(X_, turn, qnode(s, mpq_class(octants - 1) * kPiLow / 4), nullptr));
  phase = ExprMgr_and(X_, ExprMgr_iff(X_, at_zero, at_zero_next), ExprMgr_or(X_, at_zero, phase));
  say(s, "Phase abstraction: %N\n", phase);

  // Amplitude.
  node_ptr ap = absolute(s, P), aq = absolute(s, Q), apn = absolute(s, Pn), aqn = absolute(s, Qn);
  node_ptr lo = define(s, "__RA_qlb_", ite(s, ExprMgr_ge(X_, ap, aq, nullptr), ap, aq));
  node_ptr hi = define(s, "__RA_qub_", ExprMgr_plus(X_, ap, aq));
  node_ptr lo_n = define(s, "__RA_qlb_next_", ite(s, ExprMgr_ge(X_, apn, aqn, nullptr), apn, aqn));
  node_ptr hi_n = define(s, "__RA_qub_next_", ExprMgr_plus(X_, apn, aqn));
  const int sign = sgn(lambda.re);
  node_ptr grows = ExprMgr_le(X_, lo, hi_n, nullptr), shrinks = ExprMgr_le(X_, lo_n, hi, nullptr);
  node_ptr amplitude;
  if (sign == 0) {
    amplitude = ExprMgr_and(X_, grows, shrinks);
  } else if (sign > 0) {
    node_ptr tau = ExprMgr_times(X_, qnode(s, lambda.re), s->delta);
    amplitude = ExprMgr_and(X_, grows, log_diff_between(s, tau, lo, hi, lo_n, hi_n));
  } else {
    node_ptr tau = ExprMgr_times(X_, qnode(s, -lambda.re), s->delta);
    amplitude = ExprMgr_and(X_, shrinks, log_diff_between(s, tau, lo_n, hi_n, lo, hi));
  }
  amplitude = define(s, "__RA_amplitude_", ExprMgr_or(X_, at_zero, amplitude));
  say(s, "Amplitude abstraction: %N\n", amplitude);
  return ExprMgr_and(X_, phase, amplitude);
}

// Writes the debug file of one eigenvalue: the eigenvalue, the projection
// and its abstraction, defines expanded.
void debug_real(RelAbs* s, node_ptr lambda, node_ptr p, node_ptr abs)
{
  if (s->debug == nullptr) return;
  std::unordered_map<node_ptr, node_ptr> memo;
  char* t[3] = {sprint_node(printer(s), lambda), sprint_node(printer(s), expand(s, p, memo)),
                sprint_node(printer(s), expand(s, abs, memo))};
  fprintf(s->debug, "--EV\n%s\n--p(x)\n%s\n--abs\n%s\n", t[0], t[1], t[2]);
  for (char* x : t) free(x);
}

// An entry of the system ported to the destination; an integer constant
// becomes the rational n/1.
node_ptr convert(RelAbs* s, node_ptr e)
{
  node_ptr d = dravin_translate_flow_base_port(s, e);
  if (d == nullptr) return d;
  const bool negated = node_get_type(d) == UMINUS && car(d) != nullptr && node_get_type(car(d)) == NUMBER;
  node_ptr n = negated ? car(d) : d;
  if (node_get_type(n) != NUMBER) return d;
  char* num = dravin_utils_int2str(node_get_int(n));
  node_ptr f = dravin_utils_num_frac(X(s), num, "1");
  free(num);
  return negated ? ExprMgr_unary_minus(X(s), f) : f;
}

node_ptr rel_abs_sys(DravinTranslateFlowBase_ptr base, DravinDynSys_ptr sys)
{
  auto s = static_cast<RelAbs*>(base);
  TarvoEnv_ptr env = s->dst_env;
  ExprMgr_ptr X_ = X(s);
  // The debug file lives for this discretisation, however it ends.
  struct DebugFile {
    RelAbs* s;
    ~DebugFile()
    {
      if (s->debug != nullptr) fclose(s->debug);
      s->debug = nullptr;
    }
  } debug_file{s};
  if (!s->debug_name.empty()) {
    s->debug = fopen(s->debug_name.c_str(), "w");
    if (s->debug == nullptr) {
      ErrorMgr_rpterr(ErrorMgr_of(s->src_env), "Cannot open file '%s' for writing.\n", s->debug_name.c_str());
    }
  }
  DravinDynSys_order_matrix(sys);
  const int n = DravinDynSys_get_vect_length(sys);
  node_ptr* xs = DravinDynSys_get_x_vector(sys);
  node_ptr** A = DravinDynSys_get_A_matrix(sys);
  node_ptr* bs = DravinDynSys_get_b_vector(sys);
  std::vector<node_ptr> x(n), b(n);
  std::vector<std::vector<node_ptr>> a(n, std::vector<node_ptr>(n));
  for (int i = 0; i < n; ++i) {
    x[i] = convert(s, xs[i]);
    b[i] = convert(s, bs[i]);
    for (int j = 0; j < n; ++j) a[i][j] = convert(s, A[i][j]);
  }
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(s->src_env));
  if (verbose(s)) DravinDynSys_print(sys, err);
  // k: the last all-zero row of the ordered matrix (zero rows come last),
  // or n when none is zero.
  int k = n;
  for (int i = 0; i < n; ++i) {
    bool zero = true;
    for (int j = 0; j < n; ++j) zero = zero && dravin_utils_compare_node_num_zero(s->encoder, a[i][j]) == 0;
    if (zero) k = i;
  }
  std::vector<node_ptr*> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = a[i].data();
  node_ptr r = ExprMgr_true(X_);
  if (k > 0) {
    DravinEigenSystem_ptr eig = DravinEigenSystem_create(env, s->encoder, rows.data(), k);
    if (eig == nullptr) {
      ErrorMgr_rpterr(ErrorMgr_of(s->src_env), "Dravin cannot compute the eigenvalues of the flow exactly.\n");
    }
    std::vector<CQ> complex_done;  // the complex eigenvalues processed
    DravinEigenpairIter_ptr it = DravinEigenSystem_get_first(eig);
    for (; !DravinEigenpair_is_end(it); DravinEigenpair_next(it)) {
      Pair_ptr value, vector;
      DravinEigenpair_elements(it, &value, &vector);
      auto u = (node_ptr*)Pair_get_first(vector);
      auto uim = (node_ptr*)Pair_get_second(vector);
      node_ptr lambda = (node_ptr)Pair_get_first(value);
      say(s, "Processing eigenvalue (%N, %N)\n", lambda, (node_ptr)Pair_get_second(value));
      if (verbose(s)) {
        dravin_lin_alg_print_vector(env, err, "Eigenvector (Real part)", u, k);
        dravin_lin_alg_print_vector(env, err, "Img part", uim, k);
      }
      std::vector<node_ptr> u1(u, u + k), x1(x.begin(), x.begin() + k), x2(x.begin() + k, x.end());
      // w = u A12, the coupling of the projection to the constant-rate
      // variables.
      std::vector<node_ptr> w(n - k);
      bool w_zero = true;
      for (int j = k; j < n; ++j) {
        node_ptr e = ExprMgr_number(X_, 0);
        for (int i = 0; i < k; ++i) e = ExprMgr_plus(X_, e, ExprMgr_times(X_, u[i], a[i][j]));
        w[j - k] = dravin_utils_normalize_expr(env, e);
        w_zero = w_zero && dravin_utils_compare_node_num_zero(s->encoder, w[j - k]) == 0;
      }
      node_ptr ub1 = ExprMgr_number(X_, 0), wb2 = ExprMgr_number(X_, 0);
      for (int i = 0; i < k; ++i) ub1 = ExprMgr_plus(X_, ub1, ExprMgr_times(X_, u[i], b[i]));
      for (int j = k; j < n; ++j) wb2 = ExprMgr_plus(X_, wb2, ExprMgr_times(X_, w[j - k], b[j]));
      const int type = DravinEigenSystem_get_type(eig, value, vector);
      node_ptr c;
      if (type == 0) {
        say(s, "The eigenvalue is zero\n");
        bool u_zero = true;
        for (int i = 0; i < k; ++i) u_zero = u_zero && dravin_utils_compare_node_num_zero(s->encoder, u[i]) == 0;
        if (u_zero || !w_zero) {
          c = ExprMgr_true(X_);
        } else {
          node_ptr p = lin(s, u1, x1, false), pn = lin(s, u1, x1, true);
          c = ExprMgr_equal(X_, ExprMgr_minus(X_, pn, p),
                            dravin_utils_normalize_expr(env, ExprMgr_times(X_, ub1, s->delta)), nullptr);
        }
        say(s, "Zero eigen abs := %N\n", c);
      } else if (type == 1) {
        say(s, "The eigenvalue is real\n");
        // p(x) = u.x1 + (1/l)(w.x2) + (1/l)(u.b1 + (1/l)(w.b2))
        node_ptr inv = dravin_utils_divide(X_, ExprMgr_number(X_, 1), lambda);
        std::vector<node_ptr> coef = u1, vars = x1;
        for (int j = k; j < n; ++j) {
          coef.push_back(ExprMgr_times(X_, inv, w[j - k]));
          vars.push_back(x[j]);
        }
        node_ptr cst = ExprMgr_times(X_, inv, ExprMgr_plus(X_, ub1, ExprMgr_times(X_, inv, wb2)));
        node_ptr px = dravin_utils_normalize_expr(env, ExprMgr_plus(X_, lin(s, coef, vars, false), cst));
        say(s, "p(x) = %N\n", px);
        node_ptr p = define(s, "__RA_px_", px);
        say(s, "Define for p(x) := %N\n", p);
        node_ptr pn = dravin_utils_normalize_expr(env, ExprMgr_plus(X_, lin(s, coef, vars, true), cst));
        const int sign = dravin_utils_compare_node_num_zero(s->encoder, lambda);
        if (sign == 0) {
          say(s, "lambda = 0\n");
          c = ExprMgr_equal(X_, pn, p, nullptr);
        } else {
          say(s, sign > 0 ? "lambda > 0\n" : "lambda < 0\n");
          node_ptr tau = ExprMgr_times(
              X_, sign > 0 ? lambda : dravin_utils_normalize_expr(env, ExprMgr_unary_minus(X_, lambda)), s->delta);
          c = sign > 0 ? phi(s, tau, p, pn) : phi(s, tau, pn, p);
        }
        say(s, "Real eigen abs := %N\n", c);
        debug_real(s, lambda, p, c);
      } else if (type == 2) {
        say(s, "The eigenvalue is complex\n");
        // The eigen system is exact: the eigenvalue and its eigenvector are
        // rational. Of a conjugate pair the first met stands for both (the
        // projections of the other are the same up to the sign of q).
        CQ l{0, 0};
        std::vector<CQ> uc(k);
        bool exact = to_q(env, lambda, l.re) && to_q(env, (node_ptr)Pair_get_second(value), l.im);
        for (int i = 0; i < k && exact; ++i) exact = to_q(env, u[i], uc[i].re) && to_q(env, uim[i], uc[i].im);
        if (!exact) ErrorMgr_internal_error(ErrorMgr_of(s->src_env), "reached invalid code");
        bool conjugate_done = false;
        for (const CQ& d : complex_done) conjugate_done = conjugate_done || (d.re == l.re && d.im == -l.im);
        if (conjugate_done) {
          say(s, "Skipped complex conjugate eigenvalue\n");
          continue;
        }
        complex_done.push_back(l);
        if (l.im < 0) {
          // The conjugate turns forwards.
          l.im = -l.im;
          for (CQ& e : uc) e.im = -e.im;
        }
        c = complex_abs(s, l, uc, a, b, x, k);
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
  if (verbose(s)) {
    StreamMgr_print_output(StreamMgr_of(s->src_env), "Rel abs defines\n");
    for (auto& [name, body] : s->made) StreamMgr_nprint_output(StreamMgr_of(s->src_env), printer(s), "%N := %N\n", name, body);
  }
  return ExprMgr_and(X_, r, dravin_translate_flow_base_get_zero_flow(s, sys));
}

}  // namespace

DravinTranslateFlowBase_ptr DravinRelAbs_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env, SymbTable_ptr src_st,
                                                SymbLayer_ptr layer, node_ptr delta, int l_exp, int m_exp, int n_turns,
                                                bool num_sound)
{
  auto s = new RelAbs();
  s->layer = layer;
  dravin_translate_flow_base_init(s, src_env, dst_env, src_st, delta);
  s->l = l_exp;
  s->m = m_exp;
  s->n = n_turns;
  s->num_sound = num_sound;
  s->encoder = dravin_utils_create_all_enc((SymbTable_ptr)TarvoEnv_get_value(dst_env, ENV_SYMB_TABLE), false, false,
                                           false, nullptr);
  OptsHandler_ptr opts = OptsHandler_of(src_env);
  if (OptsHandler_is_option_registered(opts, "DRAVIN_RELABS_DBG")) {
    const char* name = OptsHandler_get_string_option_value(opts, "DRAVIN_RELABS_DBG");
    if (name != nullptr) s->debug_name = name;
  }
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
