// The past-time LTL tableau of SMT BMC: the bounded semantics of an NNF
// formula with past operators over a loop-free path of k transitions or a
// lasso whose state k equals state l. Times are absolute positions of the
// infinite lasso path; atoms are read at their position folded into the
// loop, and a forward range of a formula of past depth m is walked over the
// lasso unrolled m more times (K = k + p*m, L = l + p*m, p = k - l), after
// which the formula's values repeat with the loop (bounded model checking
// of past LTL with virtual unrolling). Results are kept in the package's
// past-time memo table under (formula, time, bound, loop), shared by every
// bound and loopback.
#include <algorithm>
#include <unordered_map>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

constexpr int INF = 2147483646;

bool is_past_op(int t)
{
  return t == SINCE || t == TRIGGERED || t == OP_PREC || t == OP_NOTPRECNOT || t == OP_HISTORICAL || t == OP_ONCE;
}

bool is_leaf(node_ptr n) { return node_is_leaf(n) || node_get_type(n) == ATOM; }
// Nodes without subformulas (names and bits of variables included).
bool no_subformulas(node_ptr n)
{
  const int t = node_get_type(n);
  return is_leaf(n) || t == DOT || t == ARRAY || t == BIT;
}

// The points of a range: `count` times from `first`, adding `step`, and
// going on at `wrap_to` after `last` (a lasso's back edge).
struct Domain {
  int first, step, count, last, wrap_to;
  int next(int u) const { return u == last ? wrap_to : u + step; }
};

struct PltlTableau {
  TruxEnc_ptr enc;
  TarvoEnv_ptr env;
  ExprMgr_ptr x;
  SymbTable_ptr st;
  NodeMgr_ptr nodes;
  hash_ptr memo;
  std::unordered_map<node_ptr, int> depth;
  std::unordered_map<node_ptr, bool> input;

  explicit PltlTableau(TruxEnc_ptr e)
      : enc(e),
        env(EnvObject_get_environment(ENV_OBJECT(e))),
        x((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)),
        st(BaseEnc_get_symb_table(BASE_ENC(e))),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)),
        memo(trux_bmc_tableau_memo_table(env, ENV_TRUX_BMC_PLTL_TABLEAU_MEMO))
  {
  }

  static bool loop_free(int l) { return Bmc_Utils_IsNoLoopback(l) || l < 0; }

  int tau(node_ptr f)
  {
    if (f == nullptr || no_subformulas(f)) return 0;
    auto it = depth.find(f);
    if (it != depth.end()) return it->second;
    int d = std::max(tau(car(f)), cdr(f) != nullptr ? tau(cdr(f)) : 0);
    if (is_past_op(node_get_type(f))) ++d;
    depth[f] = d;
    return d;
  }

  bool reads_input(node_ptr f)
  {
    auto it = input.find(f);
    if (it != input.end()) return it->second;
    Set_t deps = Formula_GetDependencies(st, f, nullptr);
    bool r = false;
    SET_FOREACH(deps, d) r = r || SymbTable_is_symbol_input_var(st, (node_ptr)Set_GetMember(deps, d));
    Set_ReleaseSet(deps);
    input[f] = r;
    return r;
  }

  Domain projectOntoMainDomain(node_ptr f, int start, int end, int k, int l, bool inclusive, int direction)
  {
    const int never = Bmc_Utils_GetNoLoopback();
    if (loop_free(l) || direction < 0) {
      int count;
      if (loop_free(l)) count = end == INF ? k - start : std::abs(end - start);
      else count = start - end;
      count += inclusive ? 1 : 0;
      return Domain{start, direction, count, never, never};
    }
    const int m = tau(f), p = k - l;
    if (end != INF) {
      while (end < start) end += p;
    }
    const int K = k + p * m, L = l + p * m;
    const int first = start < K ? start : L + ((start - L) % p);
    const long d = (long)end - start;
    int count;
    if (start < L) count = inclusive ? std::min(end, K - 1) - start + 1 : std::min(K, end) - start;
    else count = (int)(inclusive ? std::min(d + 1, (long)p) : std::min(d, (long)p));
    return Domain{first, 1, count, K - 1, L};
  }

  node_ptr evaluateOn(node_ptr f, node_ptr g, int start, int end, int k, int l, bool conjunctive, int direction)
  {
    node_ptr main = g != nullptr ? g : f;
    const Domain D = projectOntoMainDomain(main, start, end, k, l, true, direction);
    if (D.count <= 0) return conjunctive ? ExprMgr_true(x) : ExprMgr_false(x);
    node_ptr r = conjunctive ? ExprMgr_true(x) : ExprMgr_false(x);
    int u = D.first;
    for (int n = 0; n < D.count; ++n, u = D.next(u)) {
      node_ptr X = getTableauAtTime(main, u, k, l);
      if (g != nullptr) {
        // The left operand over the points from start up to u, u excluded.
        const Domain B = projectOntoMainDomain(f, start, u, k, l, false, direction);
        node_ptr side = conjunctive ? ExprMgr_false(x) : ExprMgr_true(x);
        int v = B.first;
        for (int j = 0; j < B.count; ++j, v = B.next(v)) {
          side = conjunctive ? ExprMgr_or(x, side, getTableauAtTime(f, v, k, l)) : ExprMgr_and(x, side, getTableauAtTime(f, v, k, l));
        }
        X = conjunctive ? ExprMgr_or(x, X, side) : ExprMgr_and(x, X, side);
      }
      r = conjunctive ? ExprMgr_and(x, r, X) : ExprMgr_or(x, r, X);
    }
    return r;
  }

  // Predicates, variables and references: read at their step. Any other
  // node (a function application, a next() left in the formula) is refused
  // with an internal error.
  static bool is_atom(int type)
  {
    switch (type) {
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: case DOT: case BIT: case CAST_BOOL:
        return true;
      default: return false;
    }
  }

  node_ptr getTableauAtTime(node_ptr f, int t, int k, int l)
  {
    const int type = node_get_type(f);
    const bool no_loop = loop_free(l);
    if (t < 0 || (no_loop && (type == OP_GLOBAL || t > k))) return ExprMgr_false(x);
    node_ptr key = trux_bmc_tableau_memoization_get_key(nodes, f, t, k, no_loop ? Bmc_Utils_GetNoLoopback() : l);
    node_ptr hit = trux_bmc_tableau_memoization_lookup(memo, key);
    if (hit != nullptr) return hit;
    const int e = !no_loop && t >= k ? l + (t - l) % (k - l) : t;
    if (e == k && (type == ARRAY || type == NOT || is_atom(type)) && reads_input(f)) {
      // No input at the last state of a loop-free path.
      return ExprMgr_false(x);
    }
    if (node_is_leaf(f)) return f;
    if (type == ARRAY) return ExprMgr_attime(x, f, e, nullptr);
    node_ptr r;
    switch (type) {
      case IMPLIES: ErrorMgr_internal_error(ErrorMgr_of(env), "'Implies' should had been nnf-ed away!\n");
      case AND: r = ExprMgr_and(x, getTableauAtTime(car(f), t, k, l), getTableauAtTime(cdr(f), t, k, l)); break;
      case OR: r = ExprMgr_or(x, getTableauAtTime(car(f), t, k, l), getTableauAtTime(cdr(f), t, k, l)); break;
      case IFF: r = ExprMgr_iff(x, getTableauAtTime(car(f), t, k, l), getTableauAtTime(cdr(f), t, k, l)); break;
      case NOT: r = ExprMgr_not(x, getTableauAtTime(car(f), t, k, l)); break;
      case OP_NEXT: r = evaluateOn(car(f), nullptr, t + 1, t + 1, k, l, true, 1); break;
      case OP_PREC: r = evaluateOn(car(f), nullptr, t - 1, t - 1, k, l, true, 1); break;
      case OP_NOTPRECNOT:
        r = t == 0 ? ExprMgr_true(x) : evaluateOn(car(f), nullptr, t - 1, t - 1, k, l, true, 1);
        break;
      case OP_GLOBAL: r = evaluateOn(car(f), nullptr, t, INF, k, l, true, 1); break;
      case RELEASES:
        r = evaluateOn(car(f), cdr(f), t, INF, k, l, true, 1);
        // A loop-free path does not show b for ever: a must release it
        // within the path. Without this conjunct a path on which b only held
        // so far witnesses a R b, and (x = 0) U (x >= 1) on a counter that
        // leaves 0 at its first step got a false counterexample of length 0
        // (test TruxSbmc.LoopFreePathsOfTheLtlTableaux).
        if (no_loop) r = ExprMgr_and(x, r, evaluateOn(car(f), nullptr, t, INF, k, l, false, 1));
        break;
      case OP_FUTURE: r = evaluateOn(car(f), nullptr, t, INF, k, l, false, 1); break;
      case UNTIL: r = evaluateOn(car(f), cdr(f), t, INF, k, l, false, 1); break;
      case OP_HISTORICAL: r = evaluateOn(car(f), nullptr, t, 0, k, l, true, -1); break;
      case TRIGGERED: r = evaluateOn(car(f), cdr(f), t, 0, k, l, true, -1); break;
      case OP_ONCE: r = evaluateOn(car(f), nullptr, t, 0, k, l, false, -1); break;
      case SINCE: r = evaluateOn(car(f), cdr(f), t, 0, k, l, false, -1); break;
      default:
        if (!is_atom(type)) ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected operator, node type %d", type);
        r = ExprMgr_attime(x, f, e, nullptr);
        break;
    }
    trux_bmc_tableau_memoization_insert(memo, key, r);
    return r;
  }
};

}  // namespace

node_ptr TruxBmc_TableauPLTL_GetTableau(TruxEnc_ptr enc, node_ptr formula, int k, int l)
{
  PltlTableau t(enc);
  return t.getTableauAtTime(formula, 0, k, l);
}

node_ptr TruxBmc_TableauPLTL_GetAllTimeTableau(TruxEnc_ptr enc, node_ptr formula, int k)
{
  PltlTableau t(enc);
  return t.evaluateOn(formula, nullptr, 0, INF, k, 0, true, 1);
}
