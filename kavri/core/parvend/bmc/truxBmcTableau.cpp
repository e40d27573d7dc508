// The LTL tableau of SMT BMC: the bounded semantics of a future-time NNF
// formula over a path of k transitions, either loop-free or a lasso whose
// state k equals state l (the classic bounded LTL encoding). Time
// positions are steps of the timed expressions; atoms (sub-formulas without
// temporal operators) are put at their step as they are.
#include <map>
#include <unordered_map>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcUtils.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }

bool is_temporal(int t)
{
  switch (t) {
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case UNTIL: case RELEASES: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE: case SINCE: case TRIGGERED: case BOUNDED_UNTIL: case BOUNDED_SINCE:
    case EBF: case ABF: case EBG: case ABG: case EX: case AX: case EF: case AF: case EG: case AG: case EU: case AU:
      return true;
    default: return false;
  }
}

// Whether a formula holds a temporal operator (leaves never do).
struct TemporalTest {
  std::unordered_map<node_ptr, bool> memo;
  bool operator()(node_ptr n)
  {
    if (n == nullptr) return false;
    switch (node_get_type(n)) {
      case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return false;
      default: break;
    }
    auto it = memo.find(n);
    if (it != memo.end()) return it->second;
    const bool r = is_temporal(node_get_type(n)) || (*this)(car(n)) || (*this)(cdr(n));
    memo[n] = r;
    return r;
  }
};

struct Tableau {
  TruxEnc_ptr enc;
  ExprMgr_ptr x;
  int k;
  int l;  // loop step, or -1 for a loop-free path
  TemporalTest temporal;
  std::map<std::pair<node_ptr, int>, node_ptr> memo;

  node_ptr T() { return ExprMgr_true(x); }
  node_ptr F() { return ExprMgr_false(x); }
  node_ptr And(node_ptr a, node_ptr b) { return ExprMgr_and(x, a, b); }
  node_ptr Or(node_ptr a, node_ptr b) { return ExprMgr_or(x, a, b); }
  int succ(int i) const { return i < k - 1 ? i + 1 : l; }

  // Conjunction (disjunction) of g at steps from .. to.
  node_ptr all(node_ptr g, int from, int to)
  {
    node_ptr r = T();
    for (int j = from; j <= to; ++j) r = And(r, at(g, j));
    return r;
  }
  node_ptr some(node_ptr g, int from, int to)
  {
    node_ptr r = F();
    for (int j = from; j <= to; ++j) r = Or(r, at(g, j));
    return r;
  }

  // Whether a formula reads an input variable.
  std::unordered_map<node_ptr, bool> input_memo;
  bool reads_input(node_ptr f)
  {
    auto it = input_memo.find(f);
    if (it != input_memo.end()) return it->second;
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
    Set_t deps = Formula_GetDependencies(st, f, nullptr);
    bool r = false;
    SET_FOREACH(deps, d) r = r || SymbTable_is_symbol_input_var(st, (node_ptr)Set_GetMember(deps, d));
    Set_ReleaseSet(deps);
    input_memo[f] = r;
    return r;
  }
  // The last state of a loop-free path has no input: an atom that reads
  // one is false there, in both polarities.
  node_ptr last_state_prop(node_ptr f)
  {
    if (!reads_input(f)) return ExprMgr_attime(x, f, k, nullptr);
    switch (node_get_type(f)) {
      case AND: return And(last_state_prop(car(f)), last_state_prop(cdr(f)));
      case OR: return Or(last_state_prop(car(f)), last_state_prop(cdr(f)));
      default: return F();
    }
  }

  node_ptr at(node_ptr f, int i)
  {
    if (!temporal(f)) return l < 0 && i == k ? last_state_prop(f) : ExprMgr_attime(x, f, i, nullptr);
    auto key = std::make_pair(f, i);
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    node_ptr r = build(f, i);
    memo[key] = r;
    return r;
  }

  node_ptr build(node_ptr f, int i)
  {
    node_ptr g = car(f), h = cdr(f);
    const bool loop = l >= 0;
    const int last = loop ? k - 1 : k;
    switch (node_get_type(f)) {
      case AND: return And(at(g, i), at(h, i));
      case OR: return Or(at(g, i), at(h, i));
      case NOT:
        if (!temporal(g)) return l < 0 && i == k && reads_input(g) ? F() : ExprMgr_not(x, ExprMgr_attime(x, g, i, nullptr));
        break;
      case CONTEXT: return at(h, i);
      case OP_NEXT:
        if (loop) return at(g, succ(i));
        return i < k ? at(g, i + 1) : F();
      case OP_GLOBAL: return loop ? all(g, i < l ? i : l, k - 1) : F();
      case OP_FUTURE: return loop ? some(g, i < l ? i : l, k - 1) : some(g, i, k);
      case UNTIL: {
        // h at some j reachable from i, g at every step before it.
        node_ptr r = F(), prefix = T();
        for (int j = i; j <= last; ++j) {
          r = Or(r, And(at(h, j), prefix));
          prefix = And(prefix, at(g, j));
        }
        if (loop) {
          // prefix is now g on i .. k-1: go round the loop.
          node_ptr round = prefix;
          for (int j = l; j < i; ++j) {
            r = Or(r, And(at(h, j), round));
            round = And(round, at(g, j));
          }
        }
        return r;
      }
      case RELEASES: {
        // h forever, or g at some j with h at every step up to j.
        node_ptr r = loop ? all(h, i < l ? i : l, k - 1) : F(), prefix = T();
        for (int j = i; j <= last; ++j) {
          prefix = And(prefix, at(h, j));
          r = Or(r, And(at(g, j), prefix));
        }
        if (loop) {
          node_ptr round = prefix;
          for (int j = l; j < i; ++j) {
            round = And(round, at(h, j));
            r = Or(r, And(at(g, j), round));
          }
        }
        return r;
      }
      default: break;
    }
    ErrorMgr_rpterr(ErrorMgr_of(env_of(enc)), "Unexpected operator (node type %d) in the LTL tableau of SMT BMC\n",
                    node_get_type(f));
  }
};

}  // namespace

node_ptr trux_bmc_make_nnf(TarvoEnv_ptr env, node_ptr formula) { return Wff2Nnf(env, formula); }

bool Trux_Bmc_Utils_is_pure_future(node_ptr formula)
{
  std::unordered_map<node_ptr, bool> memo;
  std::vector<node_ptr> stack;
  auto pure = [&](auto&& self, node_ptr n) -> bool {
    if (n == nullptr) return true;
    auto it = memo.find(n);
    if (it != memo.end()) return it->second;
    bool r;
    switch (node_get_type(n)) {
      case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: case SINCE: case TRIGGERED:
      case BOUNDED_SINCE: r = false; break;
      case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case FAILURE: r = true; break;
      case CONTEXT: r = self(self, cdr(n)); break;
      default: r = self(self, car(n)) && self(self, cdr(n)); break;
    }
    memo[n] = r;
    return r;
  };
  return pure(pure, formula);
}

node_ptr Trux_Bmc_Tableau_GetLoopCondition(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k, int l)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  NodeList_ptr state = Trux_Bmc_Model_GetStateVars(enc, fsm);
  NodeList_ptr vars = TruxEnc_get_encodable_vars(enc, state);
  NodeList_destroy(state);
  node_ptr r = ExprMgr_true(x);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    node_ptr a = TruxEnc_expr_to_timed_expr(enc, v, l), b = TruxEnc_expr_to_timed_expr(enc, v, k);
    const bool boolean = SymbType_is_boolean(SymbTable_get_var_type(st, v));
    r = ExprMgr_and(x, r, NodeMgr_find_node(nodes, boolean ? IFF : EQUAL, a, b));
  }
  NodeList_destroy(vars);
  return r;
}

node_ptr Trux_Bmc_Tableau_GetLtlTableau(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr nnf, int k, int l)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env_of(enc), ENV_EXPR_MANAGER);
  // Formulas with past operators (all with bmc_force_pltl_tableau) take the
  // past-time tableau, one memo for every loop.
  const bool past = !Trux_Bmc_Utils_is_pure_future(nnf) || opt_bmc_force_pltl_tableau(OptsHandler_of(env_of(enc)));
  void* memo = nullptr;
  struct MemoFree {
    void*& m;
    ~MemoFree() { trux_bmc_pltl_tableau_memo_free(m); }
  } memo_free{memo};
  auto loop_free = [&]() {
    node_ptr fair = TruxBmc_Model_GetFairness(enc, fsm, k, Bmc_Utils_GetNoLoopback());
    if (past) {
      if (ExprMgr_is_false(x, fair)) return fair;
      return trux_bmc_pltl_tableau_for_loops(enc, nnf, k, Bmc_Utils_GetNoLoopback(), &memo);
    }
    Tableau t{enc, x, k, -1, {}, {}, {}};
    return ExprMgr_and(x, t.at(nnf, 0), fair);
  };
  auto lasso = [&](int loop, node_ptr condition) {
    if (past) {
      return ExprMgr_and(x, condition, ExprMgr_and(x, TruxBmc_Model_GetFairness(enc, fsm, k, loop),
                                                   trux_bmc_pltl_tableau_for_loops(enc, nnf, k, loop, &memo)));
    }
    Tableau t{enc, x, k, loop, {}, {}, {}};
    return ExprMgr_and(x, condition, ExprMgr_and(x, t.at(nnf, 0), TruxBmc_Model_GetFairness(enc, fsm, k, loop)));
  };
  if (Bmc_Utils_IsNoLoopback(l)) return loop_free();
  if (!Bmc_Utils_IsAllLoopbacks(l)) return lasso(l, Trux_Bmc_Tableau_GetLoopCondition(enc, fsm, k, l));
  std::vector<node_ptr> conditions((size_t)(k > 0 ? k : 0), nullptr);
  node_ptr r = loop_free();
  for (int j = 0; j < k; ++j) {
    conditions[(size_t)j] = Trux_Bmc_Tableau_GetLoopCondition(enc, fsm, k, j);
    r = ExprMgr_or(x, r, lasso(j, conditions[(size_t)j]));
  }
  TruxEnc_set_loop_conditions(enc, conditions.data(), (int)conditions.size());
  return r;
}
