// LTL tableaux: loop conditions, the choice of encoding, the no-loop,
// single-loop and all-loops tableaux, and the future-time encoding.
//
// Future encoding on a path of bound k: without a loop the times are 0..k
// and nothing follows k; with loop l the times are 0..k-1 and k-1 is
// followed by l, so every until or release is unrolled over at most
// k - min(t, l) steps (all the distinct positions reachable from t).
#include "tarvo/core/bmc/bmcTableau.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Turns an LTL formula in negation normal form into a Boolean expression over the timed variables
// of a bounded path. Bmc_Tableau_GetLtlTableau is the entry: it resets the shared loop vector,
// then builds a finite-path part, a looping part or both, depending on l. Formulas without past
// operators go through Future, whose get and composite recurse over subformulas and times; the
// rest go to the past-capable encoder. The functions that fill loop slots rely on the vector
// having been sized to k beforehand, and composite results persist between calls in a hash held by
// the symbol table.
TarvoEnv_ptr env_of(BeEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }
NodeMgr_ptr nodes_of(BeEnc_ptr enc) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(enc), ENV_NODE_MGR); }

// Exits with status 4. Being noreturn, it lets composite end its switch on this call without
// returning a value.
[[noreturn]] void invalid_code(const char* file, int line, const char* fun) {
  std::fprintf(stderr, "%s:%d:%s: reached invalid code\n", file, line, fun);
  std::exit(4);
}

// Nested CONS cells (f, (t, (k, l))) form the key, which works because NodeMgr_find_node yields
// the same node for the same parts. The past-capable encoder builds keys of the same shape in the
// same table, so each encoder finds the other's entries.
node_ptr memo_key(BeEnc_ptr enc, node_ptr f, int t, int k, int l) {
  NodeMgr_ptr nodes = nodes_of(enc);
  node_ptr kl = NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(k), NODE_FROM_INT(l));
  node_ptr tkl = NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(t), kl);
  return NodeMgr_find_node(nodes, CONS, f, tkl);
}

hash_ptr memo_of(BeEnc_ptr enc) {
  return Bmc_Tableau_get_handled_hash(BaseEnc_get_symb_table(BASE_ENC(enc)), "btlh");
}

// A name without an untimed variable counts as no input; the null test also keeps
// BeEnc_var_to_index from being given a null expression.
bool is_input_name(BeEnc_ptr enc, node_ptr name) {
  be_ptr v = BeEnc_name_to_untimed(enc, name);
  return v != nullptr && BeEnc_is_index_input_var(enc, BeEnc_var_to_index(enc, v));
}

bool is_var_node(node_ptr n) {
  const int t = node_get_type(n);
  return t == DOT || t == BIT || t == ARRAY;
}

// The option is read only where it is registered. When set, it sends even pure-future formulas to
// the past-capable encoder.
bool use_future(BeEnc_ptr enc, node_ptr f) {
  OptsHandler_ptr opts = OptsHandler_of(env_of(enc));
  const bool forced = OptsHandler_is_option_registered(opts, "bmc_force_pltl_tableau") &&
                      opt_bmc_force_pltl_tableau(opts);
  return isPureFuture(f) && !forced;
}

// Created on first use and then kept in the environment, so all callers share one vector. It
// starts empty: code writing storage[i] directly depends on Bmc_Tableau_GetLtlTableau having
// resized it.
Vector_ptr loop_vector(BeEnc_ptr enc) {
  TarvoEnv_ptr env = env_of(enc);
  Vector_ptr v = (Vector_ptr)TarvoEnv_get_value(env, ENV_BMC_LOOPVAR);
  if (v == nullptr) {
    v = Vector_create();
    TarvoEnv_set_value(env, ENV_BMC_LOOPVAR, v);
  }
  return v;
}

// Encoder for one fixed pair (k, l). get answers leaves itself and looks composites up in the
// memo; composite builds them by calling get on the operands at the times the operator reaches.
// False stands for "not witnessed on this path".
struct Future {
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  hash_ptr memo;
  ErrorMgr_ptr err;
  int k, l;

  int succ(int t) const { return Bmc_Utils_GetSuccTime(t, k, l); }
  bool has_loop() const { return Bmc_Utils_IsSingleLoopback(l); }

  // An input labels the step leaving a state, and no step leaves state k, so an input read there
  // is false.
  be_ptr var(node_ptr name, int t) {
    if (t == k && is_input_name(enc, name)) return Be_Falsity(mgr);
    return BeEnc_name_to_timed(enc, name, t);
  }

  be_ptr get(node_ptr f, int t) {
    switch (node_get_type(f)) {
      case TRUEEXP: return Be_Truth(mgr);
      case FALSEEXP: return Be_Falsity(mgr);
      case DOT: case BIT: return var(f, t);
      case ARRAY:
        Bmc_Tableau_check_leaf(enc, f);
        return var(f, t);
      case NOT:
        Bmc_Tableau_check_leaf(enc, f);
        // The negated input is false at time k as well: without a value, neither i nor !i is
        // witnessed. Negating the result of var() would give true here instead.
        if (t == k && is_input_name(enc, car(f))) return Be_Falsity(mgr);
        return Be_Not(mgr, BeEnc_name_to_timed(enc, car(f), t));
      default: break;
    }
    // Only composites reach the memo, since leaves have returned above. A null from find_assoc
    // means the entry is absent.
    node_ptr key = memo_key(enc, f, t, k, l);
    be_ptr hit = (be_ptr)find_assoc(memo, key);
    if (hit != nullptr) return hit;
    be_ptr r = composite(f, t);
    insert_assoc(memo, key, r);
    return r;
  }

  // Positions t, succ(t), ... : n of them.
  std::vector<int> walk(int t, int n) const {
    std::vector<int> out;
    // With k=5, l=2, t=4 and n=3 this gives 4, 2, 3: time 4 is k-1, so its successor is the loop
    // start.
    for (int s = t, i = 0; i < n; ++i, s = succ(s)) out.push_back(s);
    return out;
  }

  // Counts the distinct positions reachable from t. For k=5 and l=2, t=1 gives 4 (times 1 to 4)
  // and t=4 gives 3 (times 4, 2, 3); without a loop, t=3 gives 3 (times 3, 4, 5).
  int span(int t) const { return has_loop() ? k - std::min(t, l) : k - t + 1; }

  be_ptr composite(node_ptr f, int t) {
    const int type = node_get_type(f);
    switch (type) {
      case AND: case OR: case IFF: {
        be_ptr r = get(cdr(f), t);
        be_ptr a = get(car(f), t);
        if (type == AND) return Be_And(mgr, a, r);
        if (type == OR) return Be_Or(mgr, a, r);
        return Be_Iff(mgr, a, r);
      }
      case OP_NEXT: {
        const int s = succ(t);
        // Time k of a finite path has no successor, so nothing there can witness X.
        if (Bmc_Utils_IsNoLoopback(s)) return Be_Falsity(mgr);
        return get(car(f), s);
      }
      case OP_FUTURE: {
        be_ptr res = Be_Falsity(mgr);
        // The order of visits does not matter for F, so a plain index range replaces walk.
        // Starting at min(t, l) takes in loop positions before t, which are reached by going
        // round: k=5, l=2, t=4 covers 2, 3 and 4.
        const int hi = has_loop() ? k - 1 : k, lo = has_loop() ? std::min(t, l) : t;
        for (int i = hi; i >= lo; --i) {
          be_ptr term = get(car(f), i);
          if (Be_IsTrue(mgr, term)) return term;
          res = Be_Or(mgr, term, res);
        }
        return res;
      }
      case OP_GLOBAL: {
        // A finite path says nothing about the states after k, so it cannot show that something
        // holds for ever. With a loop, the positions from min(t, l) to k-1 are all there will ever
        // be.
        if (!has_loop()) return Be_Falsity(mgr);
        be_ptr res = Be_Truth(mgr);
        for (int i = k - 1; i >= std::min(t, l); --i) {
          be_ptr term = get(car(f), i);
          if (Be_IsFalse(mgr, term)) return term;
          res = Be_And(mgr, term, res);
        }
        return res;
      }
      case UNTIL: {
        std::vector<int> pos = walk(t, span(t));
        // Built from the last position backwards. There only the right operand counts, because
        // going on would revisit positions already covered. With k=5, l=2, t=4 the result of a U b
        // is b4 | (a4 & (b2 | (a2 & b3))).
        be_ptr acc = get(cdr(f), pos.back());
        for (int i = (int)pos.size() - 2; i >= 0; --i) {
          acc = Be_Or(mgr, get(cdr(f), pos[i]), Be_And(mgr, get(car(f), pos[i]), acc));
        }
        return acc;
      }
      case RELEASES: {
        std::vector<int> pos = walk(t, span(t));
        const int last = pos.back();
        // On a loop, the right operand holding up to the last position holds for ever, so no
        // release is needed. On a finite path the release has to happen by time k, so both
        // operands are required: for k=1, t=0, a V b becomes b0 & (a0 | (a1 & b1)).
        be_ptr acc = has_loop() ? get(cdr(f), last) : Be_And(mgr, get(car(f), last), get(cdr(f), last));
        for (int i = (int)pos.size() - 2; i >= 0; --i) {
          acc = Be_And(mgr, get(cdr(f), pos[i]), Be_Or(mgr, get(car(f), pos[i]), acc));
        }
        return acc;
      }
      case ATOM: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG: case ABF: case ABG:
        ErrorMgr_internal_error(err, "Unexpected CTL operator, node type %d\n", type);
      case IMPLIES: ErrorMgr_internal_error(err, "'Implies' should had been nnf-ed away!\n");
      // Past operators have no case above and end the process here, which is why callers test
      // isPureFuture before choosing this encoder.
      default: invalid_code("bmcTableauLTLformula", __LINE__, "bmc_tableauGetAtTime");
    }
  }
};

}  // namespace

// The future encoder calls this for array elements and negations; plain DOT and BIT leaves are
// read without it. Under a negation the operand must itself be a variable node, so a NOT above a
// composite is rejected too.
void Bmc_Tableau_check_leaf(const BeEnc_ptr be_enc, const node_ptr leaf) {
  TarvoEnv_ptr env = env_of(be_enc);
  ErrorMgr_ptr err = ErrorMgr_of(env);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  const bool negation = node_get_type(leaf) == NOT;
  node_ptr var = negation ? car(leaf) : leaf;
  if (var == nullptr || !is_var_node(var) || !SymbTable_is_symbol_declared(st, var)) {
    ErrorMgr_internal_error(err, negation ? "Unexpected scalar or undefined node\n" : "Unexpected array node\n");
  }
  // The type test below concerns array elements only; for DOT and BIT being declared is enough.
  if (node_get_type(var) != ARRAY) return;
  if (!SymbTable_is_symbol_var(st, var) || !SymbType_is_boolean(SymbTable_get_var_type(st, var))) {
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "Detected scalar array variable '%N'", var);
    ErrorMgr_internal_error(err,
                            "Scalar array variable has been found where a boolean variable had to be used "
                            "instead.\nThis might be due to a bug on your model.");
  }
}

// Accepts one table name, compared by text, and exits on any other. The clearing action handed
// over for symbol removal keeps cached expressions from outliving the symbols they were built on.
hash_ptr Bmc_Tableau_get_handled_hash(SymbTable_ptr symb_table, const char* hash_str) {
  if (std::string_view(hash_str) != "btlh") invalid_code(__FILE__, __LINE__, __func__);
  return SymbTable_get_handled_hash_ptr(symb_table, hash_str, nullptr, nullptr, nullptr, nullptr,
                                        SymbTable_clear_handled_remove_action_hash, nullptr);
}

bool isPureFuture(const node_ptr pltl_wff) {
  // Iterative walk: any past operator anywhere makes the formula impure.
  // Formulas are shared graphs (the bits of word operations share their
  // operands), so each node is looked at once.
  std::vector<node_ptr> stack{pltl_wff};
  std::unordered_set<node_ptr> seen;
  while (!stack.empty()) {
    node_ptr f = stack.back();
    stack.pop_back();
    // Null children are dropped here, so the cases below can push car or cdr without testing them.
    if (f == nullptr || !seen.insert(f).second) continue;
    switch (node_get_type(f)) {
      case TRUEEXP: case FALSEEXP: case DOT: case BIT: break;
      case SINCE: case TRIGGERED: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: return false;
      case AND: case OR: case IFF: case UNTIL: case RELEASES:
        stack.push_back(cdr(f));
        stack.push_back(car(f));
        break;
      // Follows the first child only, which fits the unary operators. A new binary operator has to
      // join the list above, or a past operator on its right side would go unnoticed.
      default: stack.push_back(car(f)); break;
    }
  }
  return true;
}

// The encoder object lives for this call only; what later calls can reuse is in the memo.
be_ptr BmcInt_Tableau_GetAtTime(const BeEnc_ptr be_enc, const node_ptr ltl_wff, const int time, const int k,
                                const int l) {
  Future fe{be_enc, BeEnc_get_be_manager(be_enc), memo_of(be_enc), ErrorMgr_of(env_of(be_enc)), k, l};
  return fe.get(ltl_wff, time);
}

// Only current-state variables are compared, so inputs may differ between l and k. For l=1, k=3
// and variables x, y the result is (x1 <-> x3) & (y1 <-> y3); with no state variables it is true.
be_ptr Bmc_Tableau_GetLoopCondition(const BeEnc_ptr be_enc, const int k, const int l) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  be_ptr res = Be_Truth(mgr);
  for (int i = BeEnc_get_first_untimed_var_index(be_enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(be_enc, i);
       i = BeEnc_get_next_var_index(be_enc, i, BE_VAR_TYPE_CURR)) {
    be_ptr vl = BeEnc_index_to_timed(be_enc, i, l);
    be_ptr vk = BeEnc_index_to_timed(be_enc, i, k);
    res = Be_And(mgr, res, Be_Iff(mgr, vl, vk));
  }
  return res;
}

be_ptr Bmc_Tableau_GetNoLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  be_ptr fair = Bmc_Model_GetFairness(be_fsm, k, Bmc_Utils_GetNoLoopback());
  // Fairness comes first because a false constant settles the result, sparing the construction of
  // the formula's encoding.
  if (Be_IsFalse(mgr, fair)) return fair;
  if (use_future(enc, ltl_wff)) {
    return Be_And(mgr, BmcInt_Tableau_GetAtTime(enc, ltl_wff, 0, k, Bmc_Utils_GetNoLoopback()), fair);
  }
  return Bmc_TableauPLTL_GetTableau(enc, ltl_wff, k, Bmc_Utils_GetNoLoopback());
}

// Conjoins three independent demands: state k equals state l, the fairness conditions hold for
// that loop, and the formula holds at time 0.
be_ptr Bmc_Tableau_GetSingleLoop(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  be_ptr loop = Bmc_Tableau_GetLoopCondition(enc, k, l);
  be_ptr fair = Bmc_Model_GetFairness(be_fsm, k, l);
  if (use_future(enc, ltl_wff)) {
    return Be_And(mgr, loop, Be_And(mgr, BmcInt_Tableau_GetAtTime(enc, ltl_wff, 0, k, l), fair));
  }
  return Be_And(mgr, loop, Be_And(mgr, fair, Bmc_TableauPLTL_GetTableau(enc, ltl_wff, k, l)));
}

// Tries each loop start from l to k-1 and ORs the results; an empty range gives false. Slot i
// receives the contribution of loop i alone, not the running disjunction.
be_ptr Bmc_Tableau_GetAllLoops(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  Vector_ptr loops = loop_vector(enc);
  const bool future = use_future(enc, ltl_wff);
  be_ptr res = Be_Falsity(mgr);
  for (int i = l; i < k; ++i) {
    be_ptr li;
    if (future) {
      li = Be_And(mgr, Be_And(mgr, BmcInt_Tableau_GetAtTime(enc, ltl_wff, 0, k, i), Bmc_Model_GetFairness(be_fsm, k, i)),
                  Bmc_Tableau_GetLoopCondition(enc, k, i));
    } else {
      li = Be_And(mgr, Bmc_Tableau_GetLoopCondition(enc, k, i),
                  Be_And(mgr, Bmc_Model_GetFairness(be_fsm, k, i), Bmc_TableauPLTL_GetTableau(enc, ltl_wff, k, i)));
      // In this branch a false contribution leaves its slot untouched, which is null after the
      // reset in Bmc_Tableau_GetLtlTableau.
      if (Be_IsFalse(mgr, li)) continue;
    }
    loops->storage[i] = li;
    res = Be_Or(mgr, res, li);
    // Once the disjunction is true, further loops cannot change it; their slots stay unset.
    if (future && Be_IsTrue(mgr, res)) break;
  }
  return res;
}

// Shortcut for formulas of depth one without justice constraints. It returns only what the no-loop
// part cannot find, so its result is complete only when ORed with Bmc_Tableau_GetNoLoop.
be_ptr Bmc_Tableau_GetAllLoopsDepth1(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  ErrorMgr_ptr err = ErrorMgr_of(env_of(enc));
  Vector_ptr loops = loop_vector(enc);
  be_ptr any_loop = Be_Falsity(mgr);
  for (int i = 0; i < k; ++i) {
    // The slots get the bare loop conditions, without the formula, and are filled even when the
    // result below is false.
    be_ptr c = Bmc_Tableau_GetLoopCondition(enc, k, i);
    loops->storage[i] = c;
    any_loop = Be_Or(mgr, c, any_loop);
  }
  const int type = node_get_type(ltl_wff);
  if (use_future(enc, ltl_wff)) {
    switch (type) {
      case ARRAY: case FALSEEXP: case TRUEEXP: case NOT: case DOT: case BIT:
        ErrorMgr_internal_error(err, "Unexpected formula with depth zero had been found.\n");
      // A lasso witness of F or U lies at some time below k, and the finite path of the same bound
      // shows it too.
      case UNTIL: case OP_FUTURE: return Be_Falsity(mgr);
      case OP_NEXT:
        // From bound 2 on, a lasso witness of X a is also a finite one: a is
        // read at time 1 < k. At bound 1 it is read at time k, where inputs
        // have no value on a finite path, so the loop is still needed.
        if (k >= 2) return Be_Falsity(mgr);
        if (k == 1) return Be_And(mgr, any_loop, BmcInt_Tableau_GetAtTime(enc, ltl_wff, 0, k, 0));
        // At bound 0 the loop above has not run and any_loop is false, so the condition is built
        // here directly. Bmc_Tableau_GetLtlTableau settles bound 0 before coming to this function.
        return Be_And(mgr, Be_And(mgr, BmcInt_Tableau_GetAtTime(enc, car(ltl_wff), 0, 0, 0),
                                  Bmc_Model_GetFairness(be_fsm, 0, 0)),
                      Bmc_Tableau_GetLoopCondition(enc, 0, 0));
      case RELEASES: {
        // On a lasso the release is witnessed on the prefix (the no-loop part
        // finds it) or its right operand holds forever.
        NodeMgr_ptr nodes = nodes_of(enc);
        node_ptr g = NodeMgr_find_node(nodes, OP_GLOBAL, cdr(ltl_wff), nullptr);
        // One encoding with loop 0 serves all loops: from time 0, G covers times 0 to k-1 whatever
        // the loop start. For k=3 this is (c0 | c1 | c2) & b0 & b1 & b2, with c for the loop
        // conditions.
        return Be_And(mgr, any_loop, BmcInt_Tableau_GetAtTime(enc, g, 0, k, 0));
      }
      default: return Be_And(mgr, any_loop, BmcInt_Tableau_GetAtTime(enc, ltl_wff, 0, k, 0));
    }
  }
  if (type == UNTIL || type == OP_FUTURE) return Be_Falsity(mgr);
  if (type == OP_NEXT) {
    if (k > 1) return Be_Falsity(mgr);
    return Be_And(mgr, Be_And(mgr, Bmc_Model_GetFairness(be_fsm, k, 0), Bmc_TableauPLTL_GetTableau(enc, ltl_wff, k, 0)),
                  Bmc_Tableau_GetLoopCondition(enc, k, 0));
  }
  return Be_And(mgr, any_loop, Bmc_TableauPLTL_GetTableau(enc, ltl_wff, k, 0));
}

be_ptr Bmc_Tableau_GetLtlTableau(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  TarvoEnv_ptr env = env_of(enc);
  Vector_ptr loops = loop_vector(enc);
  // Clearing before resizing leaves k null slots, so nothing from an earlier bound or formula
  // survives.
  Vector_clear(loops);
  Vector_resize(loops, (size_t)k, nullptr);

  if (Bmc_Utils_IsAllLoopbacks(l)) {
    be_ptr no_loop = Bmc_Tableau_GetNoLoop(be_fsm, ltl_wff, k);
    be_ptr loops_part;
    OptsHandler_ptr opts = OptsHandler_of(env);
    const bool optimized = OptsHandler_is_option_registered(opts, "bmc_optimized_tableau") &&
                           opt_bmc_optimized_tableau(opts);
    // A loop start must lie below k, so bound 0 has none.
    if (k == 0) {
      loops_part = Be_Falsity(mgr);
    } else if (optimized) {
      const int d = Wff_get_depth(env, ltl_wff);
      const bool no_justice = BeFsm_get_fairness_list(be_fsm) == nullptr;
      // A formula of depth zero looks at state 0 only, so a loop adds no witness. With justice
      // constraints the shortcut is barred, since fairness depends on the loop.
      if (d == 0 && no_justice) loops_part = Be_Falsity(mgr);
      else if (d == 1 && no_justice) loops_part = Bmc_Tableau_GetAllLoopsDepth1(be_fsm, ltl_wff, k);
      else loops_part = Bmc_Tableau_GetAllLoops(be_fsm, ltl_wff, k, 0);
    } else {
      loops_part = Bmc_Tableau_GetAllLoops(be_fsm, ltl_wff, k, 0);
    }
    return Be_Or(mgr, no_loop, loops_part);
  }
  if (Bmc_Utils_IsNoLoopback(l)) return Bmc_Tableau_GetNoLoop(be_fsm, ltl_wff, k);
  be_ptr single = Bmc_Tableau_GetSingleLoop(be_fsm, ltl_wff, k, l);
  // The vector has k slots, so a loop start outside 0 to k-1 must not be stored.
  if (l >= 0 && l < k) loops->storage[l] = single;
  return single;
}
