// Past-capable tableau. On a lasso with loop l and bound k, a formula of
// past depth m needs the loop unrolled m more times before its positions
// repeat (the loop unrolling of bounded model checking for past LTL): an
// operand read at time t of the extended path of bound
// k + p*m (p = k - l) is read at times projected into that path, and a
// forward walk wraps from its last position back to the extended loop start.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"

namespace {

constexpr int kInfinity = 0x7ffffffe;

struct TimeInterval {
  int start, step, count, wrap_point, wrap_target;
  int next(int t) const { return t == wrap_point ? wrap_target : t + step; }
};

bool is_past(int type) {
  return type == SINCE || type == TRIGGERED || type == OP_PREC || type == OP_NOTPRECNOT || type == OP_HISTORICAL ||
         type == OP_ONCE;
}

struct Pltl {
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  NodeMgr_ptr nodes;
  hash_ptr memo;
  ErrorMgr_ptr err;
  int k, l;

  bool has_loop() const { return Bmc_Utils_IsSingleLoopback(l); }

  TimeInterval project(node_ptr operand, int i, int j, bool inclusive, int dir) const {
    TimeInterval iv{i, dir, 0, BMC_NO_LOOPBACK, BMC_NO_LOOPBACK};
    if (!has_loop()) {
      iv.count = (j == kInfinity ? k - i : std::abs(j - i)) + 1 - (inclusive ? 0 : 1);
      return iv;
    }
    if (dir < 0) {
      iv.count = i - j + 1 - (inclusive ? 0 : 1);
      return iv;
    }
    const int p = k - l, m = tau(operand);
    const int kx = k + p * m, lx = l + p * m;
    if (j != kInfinity) {
      while (j < i) j += p;
    }
    iv.start = i < kx ? i : lx + (i - lx) % p;
    iv.wrap_point = kx - 1;
    iv.wrap_target = lx;
    if (inclusive) iv.count = i < lx ? std::min(j, kx - 1) - i + 1 : std::min(j - i + 1, p);
    else iv.count = i < lx ? std::min(j, kx) - i : std::min(j - i, p);
    return iv;
  }

  be_ptr leaf(node_ptr name, bool negated, int t) {
    if (has_loop() && t >= k) t = l + (t - l) % (k - l);
    if (!has_loop() && t == k) {
      be_ptr v = BeEnc_name_to_untimed(enc, name);
      if (BeEnc_is_index_input_var(enc, BeEnc_var_to_index(enc, v))) return Be_Falsity(mgr);
    }
    be_ptr v = BeEnc_name_to_timed(enc, name, t);
    return negated ? Be_Not(mgr, v) : v;
  }

  be_ptr get(node_ptr f, int t) {
    const int type = node_get_type(f);
    if (t < 0) return Be_Falsity(mgr);
    if (!has_loop() && (t > k || type == OP_GLOBAL)) return Be_Falsity(mgr);
    switch (type) {
      case TRUEEXP: return Be_Truth(mgr);
      case FALSEEXP: return Be_Falsity(mgr);
      case DOT: case BIT: case ARRAY: return leaf(f, false, t);
      case NOT: return leaf(car(f), true, t);
      default: break;
    }
    NodeMgr_ptr n = nodes;
    node_ptr key = NodeMgr_find_node(
        n, CONS, f,
        NodeMgr_find_node(n, CONS, NODE_FROM_INT(t), NodeMgr_find_node(n, CONS, NODE_FROM_INT(k), NODE_FROM_INT(l))));
    be_ptr hit = (be_ptr)find_assoc(memo, key);
    if (hit != nullptr) return hit;
    be_ptr r = composite(f, t);
    insert_assoc(memo, key, r);
    return r;
  }

  // Existential: OR over u of (main_u AND side on [t, u)); universal: AND
  // over u of (main_u OR side on [t, u)).
  be_ptr temporal(bool existential, int dir, int from, int to, node_ptr main, node_ptr side, int t) {
    be_ptr res = existential ? Be_Falsity(mgr) : Be_Truth(mgr);
    TimeInterval iv = project(main, from, to, true, dir);
    int u = iv.start;
    for (int c = 0; c < iv.count; ++c, u = iv.next(u)) {
      be_ptr term = get(main, u);
      if (side != nullptr) {
        TimeInterval sv = project(side, t, u, false, dir);
        be_ptr s = existential ? Be_Truth(mgr) : Be_Falsity(mgr);
        int v = sv.start;
        for (int d = 0; d < sv.count; ++d, v = sv.next(v)) {
          s = existential ? Be_And(mgr, s, get(side, v)) : Be_Or(mgr, s, get(side, v));
        }
        term = existential ? Be_And(mgr, term, s) : Be_Or(mgr, term, s);
      }
      res = existential ? Be_Or(mgr, res, term) : Be_And(mgr, res, term);
    }
    return res;
  }

  // On a finite path a release is a witness only when it is released
  // within the path: g & h at some u >= t with h at every point t..u-1.
  // (Read as a universal over t..k it would accept any prefix on which h
  // held, although the path's continuation may still violate it.)
  be_ptr finite_release(node_ptr f, int t) {
    be_ptr res = Be_Falsity(mgr);
    be_ptr h_before = Be_Truth(mgr);
    for (int u = t; u <= k; ++u) {
      be_ptr h = get(cdr(f), u);
      res = Be_Or(mgr, res, Be_And(mgr, h_before, Be_And(mgr, get(car(f), u), h)));
      h_before = Be_And(mgr, h_before, h);
    }
    return res;
  }

  be_ptr composite(node_ptr f, int t) {
    switch (node_get_type(f)) {
      case AND: return Be_And(mgr, get(car(f), t), get(cdr(f), t));
      case OR: return Be_Or(mgr, get(car(f), t), get(cdr(f), t));
      case IFF: return Be_Iff(mgr, get(car(f), t), get(cdr(f), t));
      case OP_NEXT: return temporal(false, 1, t + 1, t + 1, car(f), nullptr, t);
      case OP_GLOBAL: return temporal(false, 1, t, kInfinity, car(f), nullptr, t);
      case OP_FUTURE: return temporal(true, 1, t, kInfinity, car(f), nullptr, t);
      case OP_NOTPRECNOT:
        if (t == 0) return Be_Truth(mgr);
        [[fallthrough]];
      case OP_PREC: return temporal(false, 1, t - 1, t - 1, car(f), nullptr, t);
      case OP_HISTORICAL: return temporal(false, -1, t, 0, car(f), nullptr, t);
      case OP_ONCE: return temporal(true, -1, t, 0, car(f), nullptr, t);
      case UNTIL: return temporal(true, 1, t, kInfinity, cdr(f), car(f), t);
      case SINCE: return temporal(true, -1, t, 0, cdr(f), car(f), t);
      case RELEASES:
        if (!has_loop()) return finite_release(f, t);
        return temporal(false, 1, t, kInfinity, cdr(f), car(f), t);
      case TRIGGERED: return temporal(false, -1, t, 0, cdr(f), car(f), t);
      default: ErrorMgr_internal_error(err, "Unexpected operator, node type %d", node_get_type(f));
    }
  }
};

Pltl make(BeEnc_ptr enc, int k, int l) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  return Pltl{enc, BeEnc_get_be_manager(enc), (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
              Bmc_Tableau_get_handled_hash(BaseEnc_get_symb_table(BASE_ENC(enc)), "btlh"), ErrorMgr_of(env), k, l};
}

}  // namespace

int tau(const node_ptr pltl_wff) {
  if (pltl_wff == nullptr) return 0;
  const int type = node_get_type(pltl_wff);
  int d;
  switch (type) {
    case TRUEEXP: case FALSEEXP: case DOT: case BIT: return 0;
    case AND: case OR: case IFF: case SINCE: case UNTIL: case TRIGGERED: case RELEASES:
      d = std::max(tau(car(pltl_wff)), tau(cdr(pltl_wff)));
      break;
    default: d = tau(car(pltl_wff)); break;
  }
  return d + (is_past(type) ? 1 : 0);
}

be_ptr Bmc_TableauPLTL_GetTableau(const BeEnc_ptr be_enc, const node_ptr pltl_wff, const int k, const int l) {
  Pltl p = make(be_enc, k, l);
  return p.get(pltl_wff, 0);
}

be_ptr Bmc_TableauPLTL_GetAllTimeTableau(const BeEnc_ptr be_enc, const node_ptr pltl_wff, const int k) {
  Pltl p = make(be_enc, k, 0);
  be_ptr res = Be_Truth(p.mgr);
  const int n = k * (1 + tau(pltl_wff));
  for (int t = 0; t < n; ++t) res = Be_And(p.mgr, res, p.get(pltl_wff, t));
  return res;
}
