// SBMC tableau. f(a, t, d) is the value of a at time t and past depth d;
// g(a, t, d) the auxiliary translation that stops at k; after state k the
// path continues at t + 1 for the selected loop t. With a single loopback l
// the selectors are the constants l_t = (t == l), so that one encoding
// serves both modes; without loopback no selector is true and nothing
// follows state k.
#include "tarvo/core/bmc/sbmc/sbmcTableau.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/bmc/sbmc/sbmcStructs.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

[[noreturn]] void invalid_code(const char* fun) {
  std::fprintf(stderr, "%s:%d:%s: reached invalid code\n", "sbmcTableau", __LINE__, fun);
  std::exit(4);
}

bool opt_on(OptsHandler_ptr opts, const char* name) {
  return OptsHandler_is_option_registered(opts, name) && OptsHandler_get_bool_option_value(opts, name);
}


struct Sbmc {
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr err;
  node_ptr loop_var;
  int k, l;
  bool il_opt, gf_fg_opt;
  // Past depth of the whole formula and the index of each temporal
  // subformula (propositional nodes: -2).
  int past_depth = 0;
  hashPtr index = nullptr;
  int indexes = 0;
  // f and g per (index, time, depth) when caching is on; IL per time when
  // the InLoop forms are on as well. Every f result is also kept in `memo`
  // under CONS(a, CONS(t, CONS(k, CONS(l, d)))).
  std::vector<be_ptr> cache_f{}, cache_g{}, cache_il{};
  bool caching = false;
  hash_ptr memo = nullptr;

  // The tables go on every way out of the tableau, an error report too.
  ~Sbmc() {
    if (memo != nullptr) free_assoc(memo);
    if (index != nullptr) Bmc_Hash_delete_table(index);
  }

  size_t cache_slot(int h, int t, int d) const {
    return (size_t)t + (size_t)(k + 1) * ((size_t)d + (size_t)h * (size_t)(past_depth + 1));
  }
  int index_of(node_ptr a) const { return Bmc_Hash_find(index, a); }
  node_ptr memo_key(node_ptr a, int t, int d) const {
    node_ptr ld = NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(l), NODE_FROM_INT(d));
    node_ptr kld = NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(k), ld);
    return NodeMgr_find_node(nodes, CONS, a, NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(t), kld));
  }

  // Indexes of the temporal subformulas, depth first with the node before
  // its left operand; G F c and F G c take one index under the GF/FG
  // shortcut and the walk goes on at c.
  void formula_map(TarvoEnv_ptr env, node_ptr p) {
    index = Bmc_Hash_new_htable(env);
    Bmc_Stack_ptr stack = Bmc_Stack_new_stack(env);
    Bmc_Stack_push(stack, p);
    while (Bmc_Stack_size(stack) > 0) {
      auto n = (node_ptr)Bmc_Stack_pop(stack);
      if (Bmc_Hash_find(index, n) != -1) continue;
      switch (node_get_type(n)) {
        case ARRAY: case TRUEEXP: case FALSEEXP: case DOT: case BIT:
          Bmc_Hash_insert(index, n, -2);
          break;
        case AND: case OR: case IFF:
          Bmc_Hash_insert(index, n, -2);
          Bmc_Stack_push(stack, cdr(n));
          Bmc_Stack_push(stack, car(n));
          break;
        case NOT:
          Bmc_Hash_insert(index, n, -2);
          Bmc_Stack_push(stack, car(n));
          break;
        case SINCE: case UNTIL: case TRIGGERED: case RELEASES:
          Bmc_Hash_insert(index, n, indexes++);
          Bmc_Stack_push(stack, cdr(n));
          Bmc_Stack_push(stack, car(n));
          break;
        case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
        case OP_ONCE:
          Bmc_Hash_insert(index, n, indexes++);
          Bmc_Stack_push(stack, is_gf_fg(n) ? car(car(n)) : car(n));
          break;
        default: invalid_code("formulaMap");
      }
    }
    Bmc_Stack_delete(stack);
  }

  bool all_loops() const { return Bmc_Utils_IsAllLoopbacks(l); }
  bool no_loop() const { return Bmc_Utils_IsNoLoopback(l); }

  // Loop selector at time t.
  be_ptr sel(int t) const {
    if (all_loops()) return BeEnc_name_to_timed(enc, loop_var, t);
    return t == l ? Be_Truth(mgr) : Be_Falsity(mgr);
  }

  // InLoop: whether the selected loop starts before t (IL(1) = l_0,
  // IL(t) = IL(t - 1) | l_(t-1)), kept per t in the IL cache when there is
  // one.
  be_ptr il(int t) {
    if (t <= 1) return t <= 0 ? Be_Falsity(mgr) : sel(0);
    if (!cache_il.empty() && cache_il[(size_t)t - 1] != nullptr) return cache_il[(size_t)t - 1];
    // Iterative from the last cached (or the first) point: the recursion
    // would nest k deep.
    int from = 1;
    be_ptr acc = sel(0);
    if (!cache_il.empty()) {
      for (int u = t - 1; u >= 2; --u) {
        if (cache_il[(size_t)u - 1] != nullptr) {
          from = u;
          acc = cache_il[(size_t)u - 1];
          break;
        }
      }
    }
    for (int u = from + 1; u <= t; ++u) {
      acc = Be_Or(mgr, acc, sel(u - 1));
      if (!cache_il.empty()) cache_il[(size_t)u - 1] = acc;
    }
    return acc;
  }

  bool is_gf_fg(node_ptr a) const {
    if (!gf_fg_opt) return false;
    const int t = node_get_type(a);
    const int in = car(a) != nullptr ? node_get_type(car(a)) : -1;
    return (t == OP_GLOBAL && in == OP_FUTURE) || (t == OP_FUTURE && in == OP_GLOBAL);
  }

  // Inputs have no value at time k of their own: on a lasso state k is state
  // c of the selected loop, whose input is read instead; without a loop the
  // input is false in both polarities. (Reading it false on lassos too would
  // make every property that needs an input on the loop unreachable, e.g.
  // G i would never have a witness.)
  be_ptr var_at(node_ptr name, bool negated, int t) const {
    if (t == k) {
      be_ptr v = BeEnc_name_to_untimed(enc, name);
      if (BeEnc_is_index_input_var(enc, BeEnc_var_to_index(enc, v))) {
        be_ptr r = Be_Falsity(mgr);
        if (no_loop()) return r;
        for (int c = 0; c < k; ++c) {
          be_ptr vc = BeEnc_name_to_timed(enc, name, c);
          r = Be_Or(mgr, r, Be_And(mgr, sel(c), negated ? Be_Not(mgr, vc) : vc));
        }
        return r;
      }
    }
    be_ptr v = BeEnc_name_to_timed(enc, name, t);
    return negated ? Be_Not(mgr, v) : v;
  }

  be_ptr last_f(node_ptr a, int d) {
    if (no_loop()) return Be_Falsity(mgr);
    be_ptr r = Be_Falsity(mgr);
    for (int c = k; c >= 1; --c) r = Be_Or(mgr, r, Be_And(mgr, f(a, c, d), sel(c - 1)));
    return r;
  }

  be_ptr last_g(node_ptr a, int d) {
    if (no_loop()) return Be_Falsity(mgr);
    be_ptr r = Be_Falsity(mgr);
    for (int c = k; c >= 1; --c) r = Be_Or(mgr, r, Be_And(mgr, g(a, c, d), sel(c - 1)));
    return r;
  }

  // Value after state k of G a or F a (pd: its past depth).
  be_ptr gf_fg_last(node_ptr a, int pd) {
    if (!il_opt || k == 0) return last_g(a, pd);
    if (no_loop()) return Be_Falsity(mgr);
    const int type = node_get_type(a);
    const bool inner_g = gf_fg_opt && type == OP_FUTURE && node_get_type(car(a)) == OP_GLOBAL;
    const bool inner_f = gf_fg_opt && type == OP_GLOBAL && node_get_type(car(a)) == OP_FUTURE;
    if (type != OP_FUTURE && type != OP_GLOBAL) invalid_code("bmcSBMC_tableau_GF_FG_last");
    const bool eventually = (type == OP_FUTURE && !inner_g) || inner_f;
    node_ptr c = (inner_g || inner_f) ? car(car(a)) : car(a);
    if (eventually) {
      be_ptr r = Be_Falsity(mgr);
      for (int i = 1; i <= k; ++i) r = Be_Or(mgr, r, Be_And(mgr, il(i), f(c, i, pd)));
      return r;
    }
    be_ptr r = Be_Truth(mgr);
    for (int i = 1; i <= k; ++i) r = Be_And(mgr, r, Be_Or(mgr, Be_Not(mgr, il(i)), f(c, i, pd)));
    return Be_And(mgr, r, il(k));
  }

  be_ptr g(node_ptr a, int t, int d) {
    const int h = caching ? index_of(a) : -1;
    if (h >= 0 && cache_g[cache_slot(h, t, d)] != nullptr) return cache_g[cache_slot(h, t, d)];
    be_ptr r;
    switch (node_get_type(a)) {
      case UNTIL:
        r = t < k ? Be_Or(mgr, f(cdr(a), t, d), Be_And(mgr, f(car(a), t, d), g(a, t + 1, d))) : f(cdr(a), t, d);
        break;
      case RELEASES:
        r = t < k ? Be_And(mgr, f(cdr(a), t, d), Be_Or(mgr, f(car(a), t, d), g(a, t + 1, d))) : f(cdr(a), t, d);
        break;
      case OP_GLOBAL: r = t < k ? Be_And(mgr, f(car(a), t, d), g(a, t + 1, d)) : f(car(a), t, d); break;
      case OP_FUTURE: r = t < k ? Be_Or(mgr, f(car(a), t, d), g(a, t + 1, d)) : f(car(a), t, d); break;
      case IMPLIES: ErrorMgr_internal_error(err, "'Implies' should had been nnf-ed away!\n");
      case ATOM: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG: case ABF: case ABG:
        ErrorMgr_internal_error(err, "g: Unexpected CTL operator, node type %d\n", node_get_type(a));
      default: invalid_code("get_g_at_time");
    }
    if (h >= 0) cache_g[cache_slot(h, t, d)] = r;
    return r;
  }

  // Past operators: the predecessor of t at depth d.
  be_ptr prev(node_ptr a, int t, int d, node_ptr self_or_operand) {
    (void)a;
    if (d > 0 && t == 1) return f(self_or_operand, k, d - 1);
    if (d > 0) return Be_Ite(mgr, sel(t - 1), f(self_or_operand, k, d - 1), f(self_or_operand, t - 1, d));
    return f(self_or_operand, t - 1, 0);
  }

  be_ptr f(node_ptr a, int t, int d) {
    const int type = node_get_type(a);
    switch (type) {
      case TRUEEXP: return Be_Truth(mgr);
      case FALSEEXP: return Be_Falsity(mgr);
      case DOT: case BIT: return var_at(a, false, t);
      case ARRAY:
        Bmc_Tableau_check_leaf(enc, a);
        return var_at(a, false, t);
      case NOT:
        Bmc_Tableau_check_leaf(enc, a);
        return var_at(car(a), true, t);
      default: break;
    }
    const int h = caching ? index_of(a) : -1;
    if (h >= 0 && cache_f[cache_slot(h, t, d)] != nullptr) return cache_f[cache_slot(h, t, d)];
    node_ptr key = memo_key(a, t, d);
    if (auto hit = (be_ptr)find_assoc(memo, key); hit != nullptr) return hit;
    be_ptr r = compute(a, t, d);
    // X, Y and Z are only memoised: the f cache holds the operators whose
    // translation recurs along the path.
    if (h >= 0 && type != OP_NEXT && type != OP_PREC && type != OP_NOTPRECNOT) cache_f[cache_slot(h, t, d)] = r;
    insert_assoc(memo, key, r);
    return r;
  }

  be_ptr compute(node_ptr a, int t, int d) {
    const int type = node_get_type(a);
    const int pd = bmc_past_depth(a);
    if (t > k) invalid_code("get_f_at_time");
    if (is_gf_fg(a)) return t < k ? f(a, k, d) : gf_fg_last(a, pd);
    switch (type) {
      case AND: return Be_And(mgr, f(car(a), t, d), f(cdr(a), t, d));
      case OR: return Be_Or(mgr, f(car(a), t, d), f(cdr(a), t, d));
      case IFF: return Be_Iff(mgr, f(car(a), t, d), f(cdr(a), t, d));
      case OP_NEXT: return t < k ? f(car(a), t + 1, d) : last_f(car(a), std::min(d + 1, pd));
      case UNTIL: case RELEASES: {
        const bool u = type == UNTIL;
        auto comb = [&](be_ptr b, be_ptr x, be_ptr rest) {
          return u ? Be_Or(mgr, b, Be_And(mgr, x, rest)) : Be_And(mgr, b, Be_Or(mgr, x, rest));
        };
        if (t < k) return comb(f(cdr(a), t, d), f(car(a), t, d), f(a, t + 1, d));
        if (d < pd) return comb(f(cdr(a), t, d), f(car(a), t, d), last_f(a, d + 1));
        return comb(f(cdr(a), t, pd), f(car(a), t, pd), last_g(a, pd));
      }
      case OP_GLOBAL: case OP_FUTURE: {
        const bool glob = type == OP_GLOBAL;
        be_ptr rest = t < k ? f(a, t + 1, d) : (d < pd ? last_f(a, d + 1) : gf_fg_last(a, pd));
        return glob ? Be_And(mgr, f(car(a), t, d), rest) : Be_Or(mgr, f(car(a), t, d), rest);
      }
      case OP_PREC: case OP_NOTPRECNOT:
        if (t == 0) {
          if (d != 0) invalid_code("get_ZY_at_time");
          return type == OP_PREC ? Be_Falsity(mgr) : Be_Truth(mgr);
        }
        return prev(a, t, d, car(a));
      case OP_HISTORICAL: case OP_ONCE: {
        const bool h = type == OP_HISTORICAL;
        if (t == 0) {
          if (d != 0) invalid_code(h ? "get_Historically_at_time" : "get_Once_at_time");
          return f(car(a), 0, 0);
        }
        be_ptr now = f(car(a), t, d), before = prev(a, t, d, a);
        return h ? Be_And(mgr, now, before) : Be_Or(mgr, now, before);
      }
      case SINCE: case TRIGGERED: {
        const bool s = type == SINCE;
        if (t == 0) {
          if (d != 0) invalid_code(s ? "get_Since_at_time" : "get_Trigger_at_time");
          return f(cdr(a), 0, 0);
        }
        be_ptr b = f(cdr(a), t, d), x = f(car(a), t, d), before = prev(a, t, d, a);
        return s ? Be_Or(mgr, b, Be_And(mgr, x, before)) : Be_And(mgr, b, Be_Or(mgr, x, before));
      }
      case IMPLIES: ErrorMgr_internal_error(err, "'Implies' should had been nnf-ed away!\n");
      case ATOM: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG: case ABF: case ABG:
        ErrorMgr_internal_error(err, "f: Unexpected CTL operator, node type %d\n", type);
      default: ErrorMgr_internal_error(err, "f: Unexpected operator, node type %d\n", type);
    }
  }
};

}  // namespace

int bmc_past_depth(const node_ptr ltl_wff) {
  switch (node_get_type(ltl_wff)) {
    case ARRAY: case DOT: case BIT: case TRUEEXP: case FALSEEXP: case NOT: return 0;
    case AND: case OR: case IFF: case UNTIL: case RELEASES:
      return std::max(bmc_past_depth(car(ltl_wff)), bmc_past_depth(cdr(ltl_wff)));
    case SINCE: case TRIGGERED: return std::max(bmc_past_depth(car(ltl_wff)), bmc_past_depth(cdr(ltl_wff))) + 1;
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: return bmc_past_depth(car(ltl_wff));
    case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: return bmc_past_depth(car(ltl_wff)) + 1;
    default: invalid_code("bmc_past_depth");
  }
}

be_ptr Bmc_SBMCTableau_GetLoopCondition(const BeEnc_ptr be_enc, const int k, const int l) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  be_ptr res = Be_Truth(mgr);
  for (int i = BeEnc_get_first_untimed_var_index(be_enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(be_enc, i);
       i = BeEnc_get_next_var_index(be_enc, i, BE_VAR_TYPE_CURR)) {
    res = Be_And(mgr, res, Be_Iff(mgr, BeEnc_index_to_timed(be_enc, i, l), BeEnc_index_to_timed(be_enc, i, k)));
  }
  return res;
}

be_ptr BmcInt_SBMCTableau_GetAtTime(const BeEnc_ptr be_enc, const node_ptr ltl_wff, const int time, const int k,
                                    const int l) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  OptsHandler_ptr opts = OptsHandler_of(env);
  Sbmc s{be_enc,
         BeEnc_get_be_manager(be_enc),
         (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
         ErrorMgr_of(env),
         sbmc_loop_var_name_get(env),
         k,
         l,
         opt_on(opts, "bmc_sbmc_il_opt"),
         opt_on(opts, "bmc_sbmc_gf_fg_opt")};
  if (s.loop_var == nullptr && Bmc_Utils_IsAllLoopbacks(l)) {
    ErrorMgr_internal_error(s.err, "SBMC tableau: the loop selector variable has not been declared\n");
  }
  s.past_depth = bmc_past_depth(ltl_wff);
  s.formula_map(env, ltl_wff);
  s.memo = new_assoc();
  s.caching = opt_on(opts, "bmc_sbmc_cache_opt");
  if (s.caching) {
    const size_t dim = (size_t)std::max(s.indexes, 0) * (size_t)(k + 1) * (size_t)(s.past_depth + 1);
    s.cache_f.assign(dim, nullptr);
    s.cache_g.assign(dim, nullptr);
    if (s.il_opt) s.cache_il.assign((size_t)std::max(k, 0), nullptr);
  }
  be_ptr res = s.f(ltl_wff, time, 0);
  if (Bmc_Utils_IsAllLoopbacks(l)) {
    Be_Manager_ptr mgr = s.mgr;
    be_ptr at_most_one = Be_Truth(mgr);
    be_ptr before = Be_Falsity(mgr);
    for (int i = 1; i < k; ++i) {
      before = Be_Or(mgr, before, s.sel(i - 1));
      at_most_one = Be_And(mgr, at_most_one, Be_Implies(mgr, before, Be_Not(mgr, s.sel(i))));
    }
    be_ptr loop_cond = Be_Truth(mgr);
    for (int n = k - 1; n >= 0; --n) {
      loop_cond = Be_And(mgr, loop_cond, Be_Implies(mgr, s.sel(n), Bmc_SBMCTableau_GetLoopCondition(be_enc, k, n)));
    }
    res = Be_And(mgr, res, Be_And(mgr, loop_cond, at_most_one));
  }
  return res;
}

be_ptr Bmc_SBMCTableau_GetNoLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k) {
  return BmcInt_SBMCTableau_GetAtTime(BeFsm_get_be_encoding(be_fsm), ltl_wff, 0, k, Bmc_Utils_GetNoLoopback());
}

be_ptr Bmc_SBMCTableau_GetAllLoops(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  return BmcInt_SBMCTableau_GetAtTime(BeFsm_get_be_encoding(be_fsm), ltl_wff, 0, k, l);
}

be_ptr Bmc_SBMCTableau_GetSingleLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  return Be_And(BeEnc_get_be_manager(enc), Bmc_SBMCTableau_GetLoopCondition(enc, k, l),
                BmcInt_SBMCTableau_GetAtTime(enc, ltl_wff, 0, k, l));
}

be_ptr Bmc_Gen_SBMCProblem(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  be_ptr tableau;
  if (Bmc_Utils_IsAllLoopbacks(l)) tableau = Bmc_SBMCTableau_GetAllLoops(be_fsm, ltl_wff, k, l);
  else if (Bmc_Utils_IsNoLoopback(l)) tableau = Bmc_SBMCTableau_GetNoLoop(be_fsm, ltl_wff, k);
  else tableau = Bmc_SBMCTableau_GetSingleLoop(be_fsm, ltl_wff, k, l);
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  return Be_And(BeEnc_get_be_manager(enc), Bmc_Model_GetPathWithInit(be_fsm, k), tableau);
}
