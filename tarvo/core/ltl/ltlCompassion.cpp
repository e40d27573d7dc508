// Fair computations under justice and compassion (strong fairness) over the
// monolithic transition relation of a machine, and lasso witnesses for
// them. Closures recompute the image of the whole set: compassion products
// are rare and small.
//
// Everything works on state-input pairs, a state with the input of the
// transition that leaves it, as the fair states of the machine do: a
// fairness constraint may read input variables, and a state-level view
// would lose which input the computation takes (a justice constraint over
// an input would be met by a state that merely offers that input). The
// graph of pairs has an edge (s, i) -> (s', i') when (s, i) leads to s'
// and i' is any legal input there; a computation is a path of pairs.
#include <initializer_list>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"

namespace {

struct Rel {
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  bdd_handle cur_cube, next_cube, input_cube;
  bdd_handle trans;  // T with the state constraints at both ends and the input constraints
  bdd_handle legal;  // the legal pairs: state constraints and input constraints

  Rel(BddFsm_ptr f, BddEnc_ptr e) : fsm(f), enc(e), dd(BddEnc_get_dd_manager(e)) {
    input_cube = BddEnc_get_input_vars_cube(e);
    cur_cube = BddEnc_get_state_vars_cube(e);
    bdd_and_accumulate(dd, &cur_cube, input_cube);
    next_cube = BddEnc_get_next_state_vars_cube(e);
    trans = BddFsm_get_monolithic_trans_bdd(fsm);
    bdd_handle c = BddFsm_get_state_constraints(fsm);
    bdd_handle cn = BddEnc_state_var_to_next_state_var(enc, c);
    bdd_handle ic = BddFsm_get_input_constraints(fsm);
    bdd_and_accumulate(dd, &trans, c);
    bdd_and_accumulate(dd, &trans, cn);
    bdd_and_accumulate(dd, &trans, ic);
    legal = bdd_and(dd, c, ic);
    for (bdd_handle x : {c, cn, ic}) bdd_free(dd, x);
  }
  ~Rel() {
    for (bdd_handle x : {cur_cube, next_cube, input_cube, trans, legal}) bdd_free(dd, x);
  }
  Rel(const Rel&) = delete;
  Rel& operator=(const Rel&) = delete;

  bdd_handle states_of(bdd_handle pairs) const { return bdd_forsome(dd, pairs, input_cube); }

  // The pairs of `within` that pairs of x lead to.
  bdd_handle image(bdd_handle x, bdd_handle within) const {
    bdd_handle y = bdd_and_abstract(dd, trans, x, cur_cube);
    bdd_handle r = BddEnc_next_state_var_to_state_var(enc, y);
    bdd_free(dd, y);
    bdd_and_accumulate(dd, &r, within);
    return r;
  }
  // The pairs of `within` that lead to pairs of x.
  bdd_handle preimage(bdd_handle x, bdd_handle within) const {
    bdd_handle s = states_of(x);
    bdd_handle xn = BddEnc_state_var_to_next_state_var(enc, s);
    bdd_free(dd, s);
    bdd_handle r = bdd_and_abstract(dd, trans, xn, next_cube);
    bdd_free(dd, xn);
    bdd_and_accumulate(dd, &r, within);
    return r;
  }
  // Pairs reachable from r inside `within`, r included.
  bdd_handle successors(bdd_handle r, bdd_handle within) const {
    bdd_handle z = bdd_dup(r);
    for (;;) {
      bdd_handle img = image(z, within);
      bdd_handle nz = bdd_or(dd, z, img);
      bdd_free(dd, img);
      const bool same = nz == z;
      bdd_free(dd, z);
      z = nz;
      if (same) return z;
    }
  }
  // Pairs inside `within` from which r is reachable, r included.
  bdd_handle predecessors(bdd_handle r, bdd_handle within) const {
    bdd_handle z = bdd_dup(r);
    for (;;) {
      bdd_handle pre = preimage(z, within);
      bdd_handle nz = bdd_or(dd, z, pre);
      bdd_free(dd, pre);
      const bool same = nz == z;
      bdd_free(dd, z);
      z = nz;
      if (same) return z;
    }
  }
  bdd_handle pick(bdd_handle pairs) const { return BddEnc_pick_one_input_state(enc, pairs); }

  // A shortest path of pairs from a pair of start into target, inside
  // `within` (which holds target), newest first. Target must be reachable.
  std::vector<bdd_handle> path(bdd_handle start, bdd_handle target, bdd_handle within) const {
    auto layer_meeting = [&](bdd_handle set) {
      bdd_handle l = preimage(target, within);
      while (!bdd_intersected(dd, set, l)) {
        bdd_handle nl = preimage(l, within);
        bdd_free(dd, l);
        l = nl;
      }
      return l;
    };
    std::vector<bdd_handle> list;
    bdd_handle l = layer_meeting(start);
    bdd_handle sl = bdd_and(dd, start, l);
    bdd_handle xs = pick(sl);
    bdd_free(dd, sl);
    bdd_free(dd, l);
    list.push_back(xs);
    bdd_handle n = image(xs, within);
    while (!bdd_intersected(dd, n, target)) {
      bdd_handle ly = layer_meeting(n);
      bdd_handle ny = bdd_and(dd, n, ly);
      bdd_handle y = pick(ny);
      bdd_free(dd, ny);
      bdd_free(dd, ly);
      list.insert(list.begin(), y);
      bdd_free(dd, n);
      n = image(y, within);
    }
    bdd_handle nz = bdd_and(dd, n, target);
    list.insert(list.begin(), pick(nz));
    bdd_free(dd, nz);
    bdd_free(dd, n);
    return list;
  }

  bdd_handle initial_pairs() const {
    bdd_handle init = BddFsm_get_init(fsm);
    bdd_and_accumulate(dd, &init, legal);
    return init;
  }
};

bool verbose(BddFsm_ptr fsm) {
  return opt_verbose_level_gt(OptsHandler_of(DDMgr_get_environment(BddFsm_get_dd_manager(fsm))), 0);
}
Logger_ptr logger_of(BddFsm_ptr fsm) { return Logger_of(DDMgr_get_environment(BddFsm_get_dd_manager(fsm))); }

// The reachable pairs that lie on computations meeting every justice set
// and every compassion pair, by the classical fair-states
// fixpoint for justice and compassion on the graph of pairs: the transitions are kept to those that
// end inside the current set.
bdd_handle feasible_pairs(const Rel& rel) {
  DDMgr_ptr dd = rel.dd;
  BddFsm_ptr fsm = rel.fsm;
  bdd_handle init = rel.initial_pairs();
  bdd_handle s = rel.successors(init, rel.legal);
  bdd_free(dd, init);
  JusticeList_ptr justice = BddFsm_get_justice(fsm);
  CompassionList_ptr compassion = BddFsm_get_compassion(fsm);
  while (bdd_isnot_false(dd, s)) {
    bdd_handle old = bdd_dup(s);
    for (FairnessListIterator_ptr it = FairnessList_begin(justice); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      if (verbose(fsm)) Logger_log(logger_of(fsm), "evaluating justice constraint\n");
      bdd_handle p = JusticeList_get_p(justice, it);
      bdd_and_accumulate(dd, &p, s);
      bdd_handle ns = rel.successors(p, s);
      bdd_free(dd, p);
      bdd_free(dd, s);
      s = ns;
    }
    for (FairnessListIterator_ptr it = FairnessList_begin(compassion); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      if (verbose(fsm)) Logger_log(logger_of(fsm), "evaluating compassion constraint\n");
      bdd_handle p = CompassionList_get_p(compassion, it);
      bdd_handle q = CompassionList_get_q(compassion, it);
      bdd_and_accumulate(dd, &q, s);
      bdd_handle sq = rel.successors(q, s);
      bdd_handle ns = bdd_not(dd, p);
      bdd_and_accumulate(dd, &ns, s);
      bdd_or_accumulate(dd, &ns, sq);
      for (bdd_handle x : {p, q, sq, s}) bdd_free(dd, x);
      s = ns;
    }
    // keep the pairs with a predecessor in the set
    for (;;) {
      bdd_handle img = rel.image(s, s);
      const bool same = img == s;
      bdd_free(dd, s);
      s = img;
      if (same) break;
    }
    const bool done = s == old;
    bdd_free(dd, old);
    if (done) break;
  }
  return s;
}


// The pairs from which a computation meeting every justice set and every
// compassion pair starts: the dual of the fixpoint above, on predecessors,
// from every legal pair. At the fixpoint every pair of the set has a
// successor in it, reaches each justice set within it, and either is
// outside p or reaches q within it, for each compassion pair (p, q). A
// terminal strongly connected part of the set, which every pair reaches,
// then meets every justice set, and meets q or has no p: a loop through
// it is fair. Pairs with a fair computation are never removed.
bdd_handle fair_future_pairs(const Rel& rel) {
  DDMgr_ptr dd = rel.dd;
  BddFsm_ptr fsm = rel.fsm;
  bdd_handle s = bdd_dup(rel.legal);
  JusticeList_ptr justice = BddFsm_get_justice(fsm);
  CompassionList_ptr compassion = BddFsm_get_compassion(fsm);
  while (bdd_isnot_false(dd, s)) {
    bdd_handle old = bdd_dup(s);
    for (FairnessListIterator_ptr it = FairnessList_begin(justice); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      bdd_handle p = JusticeList_get_p(justice, it);
      bdd_and_accumulate(dd, &p, s);
      bdd_handle ns = rel.predecessors(p, s);
      bdd_free(dd, p);
      bdd_free(dd, s);
      s = ns;
    }
    for (FairnessListIterator_ptr it = FairnessList_begin(compassion); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      bdd_handle p = CompassionList_get_p(compassion, it);
      bdd_handle q = CompassionList_get_q(compassion, it);
      bdd_and_accumulate(dd, &q, s);
      bdd_handle sq = rel.predecessors(q, s);
      bdd_handle ns = bdd_not(dd, p);
      bdd_and_accumulate(dd, &ns, s);
      bdd_or_accumulate(dd, &ns, sq);
      for (bdd_handle x : {p, q, sq, s}) bdd_free(dd, x);
      s = ns;
    }
    // keep the pairs with a successor in the set
    for (;;) {
      bdd_handle pre = rel.preimage(s, s);
      const bool same = pre == s;
      bdd_free(dd, s);
      s = pre;
      if (same) break;
    }
    const bool done = s == old;
    bdd_free(dd, old);
    if (done) break;
  }
  return s;
}

}  // namespace

bdd_handle fair_initial_states(BddFsm_ptr fsm, BddEnc_ptr enc) {
  Rel rel(fsm, enc);
  // The fixpoint keeps the fair cycles and the pairs that reach a fair
  // terminal part of the set, but drops a pair in p that only leads to a
  // part without p (its computations meet p finitely often, so they are
  // fair): every pair from which the kept set is reachable starts a fair
  // computation, and no other does.
  bdd_handle core = fair_future_pairs(rel);
  bdd_handle pairs = rel.predecessors(core, rel.legal);
  bdd_free(rel.dd, core);
  bdd_handle init = rel.initial_pairs();
  bdd_and_accumulate(rel.dd, &pairs, init);
  bdd_free(rel.dd, init);
  bdd_handle states = rel.states_of(pairs);
  bdd_free(rel.dd, pairs);
  return states;
}

bdd_handle feasible(BddFsm_ptr fsm, BddEnc_ptr enc) {
  if (verbose(fsm)) Logger_log(logger_of(fsm), "checking feasability...\n");
  Rel rel(fsm, enc);
  bdd_handle pairs = feasible_pairs(rel);
  bdd_handle states = rel.states_of(pairs);
  bdd_free(rel.dd, pairs);
  return states;
}

node_ptr witness(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle fs) {
  Rel rel(fsm, enc);
  DDMgr_ptr dd = rel.dd;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(DDMgr_get_environment(dd), ENV_NODE_MGR);
  // The feasible pairs again (the caller keeps states only).
  bdd_handle f = feasible_pairs(rel);
  bdd_and_accumulate(dd, &f, fs);
  // an initial strongly connected set of the feasible pairs
  bdd_handle s = rel.pick(f);
  bdd_handle succ, pred;
  for (;;) {
    succ = rel.successors(s, f);
    pred = rel.predecessors(s, f);
    bdd_handle nsucc = bdd_not(dd, succ);
    bdd_handle outside = bdd_and(dd, pred, nsucc);
    bdd_free(dd, nsucc);
    if (bdd_is_false(dd, outside)) {
      bdd_free(dd, outside);
      break;
    }
    bdd_free(dd, s);
    s = rel.pick(outside);
    for (bdd_handle x : {outside, succ, pred}) bdd_free(dd, x);
  }
  bdd_handle scc = bdd_and(dd, succ, pred);
  bdd_handle init = rel.initial_pairs();
  // prefix: initial pair to a pair x of the set
  std::vector<bdd_handle> prefix = rel.path(init, scc, rel.legal);
  std::vector<bdd_handle> pairs(prefix.rbegin(), prefix.rend());
  bdd_handle x = pairs.back();
  std::vector<bdd_handle> cycle{bdd_dup(x)};
  auto met = [&](bdd_handle set) {
    for (bdd_handle p : cycle)
      if (bdd_intersected(dd, p, set)) return true;
    return false;
  };
  auto extend = [&](bdd_handle target) {
    std::vector<bdd_handle> p = rel.path(cycle.back(), target, scc);
    bdd_free(dd, p.back());  // the current last pair
    for (int k = (int)p.size() - 2; k >= 0; --k) cycle.push_back(p[k]);
  };
  JusticeList_ptr justice = BddFsm_get_justice(fsm);
  for (FairnessListIterator_ptr it = FairnessList_begin(justice); !FairnessListIterator_is_end(it);
       it = FairnessListIterator_next(it)) {
    if (verbose(fsm)) Logger_log(logger_of(fsm), "evaluating \n");
    bdd_handle p = JusticeList_get_p(justice, it);
    if (!met(p)) {
      bdd_handle target = bdd_and(dd, scc, p);
      extend(target);
      bdd_free(dd, target);
    }
    bdd_free(dd, p);
  }
  CompassionList_ptr compassion = BddFsm_get_compassion(fsm);
  for (FairnessListIterator_ptr it = FairnessList_begin(compassion); !FairnessListIterator_is_end(it);
       it = FairnessListIterator_next(it)) {
    bdd_handle p = CompassionList_get_p(compassion, it);
    bdd_handle q = CompassionList_get_q(compassion, it);
    if (!met(q) && bdd_intersected(dd, scc, p)) {
      bdd_handle target = bdd_and(dd, scc, q);
      extend(target);
      bdd_free(dd, target);
    }
    bdd_free(dd, p);
    bdd_free(dd, q);
  }
  // close the cycle: back to x, at least one step
  {
    std::vector<bdd_handle> p = rel.path(cycle.back(), x, scc);
    bdd_free(dd, p.back());
    for (int k = (int)p.size() - 2; k >= 0; --k) cycle.push_back(p[k]);
  }
  for (size_t k = 1; k < cycle.size(); ++k) pairs.push_back(cycle[k]);
  bdd_free(dd, cycle[0]);
  // pairs into a witness path: the state of each pair, then the input of
  // the pair, which leads to the next state
  bdd_handle state_cube = BddEnc_get_state_frozen_vars_cube(enc);
  node_ptr path = nullptr;
  for (size_t k = 0; k < pairs.size(); ++k) {
    if (k > 0) path = NodeMgr_cons(nodes, (node_ptr)bdd_forsome(dd, pairs[k - 1], state_cube), path);
    path = NodeMgr_cons(nodes, (node_ptr)rel.states_of(pairs[k]), path);
  }
  bdd_free(dd, state_cube);
  for (bdd_handle p : pairs) bdd_free(dd, p);
  for (bdd_handle h : {f, s, succ, pred, scc, init}) bdd_free(dd, h);
  return reverse(path);
}

node_ptr Ltl_compassion_monitors(TarvoEnv_ptr env, SymbLayer_ptr layer, FlatHierarchy_ptr h, node_ptr compassion,
                                 const char* prefix) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr trans = FlatHierarchy_get_trans(h);
  node_ptr justice = nullptr;
  int index = 0;
  for (node_ptr c = compassion; c != nullptr; c = cdr(c), ++index) {
    node_ptr p = car(car(c));
    node_ptr q = cdr(car(c));
    const std::string name = std::string(prefix) + std::to_string(index);
    node_ptr m = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(env, name.c_str()));
    SymbLayer_declare_state_var(layer, m, SymbTablePkg_boolean_type(env));
    FlatHierarchy_add_var(h, m);
    node_ptr stays = NodeMgr_find_node(nodes, IMPLIES, m, NodeMgr_find_node(nodes, NEXT, m, nullptr));
    node_ptr quiet = NodeMgr_find_node(nodes, IMPLIES, m, NodeMgr_find_node(nodes, NOT, p, nullptr));
    node_ptr both = NodeMgr_find_node(nodes, AND, stays, quiet);
    trans = trans == nullptr ? both : NodeMgr_find_node(nodes, AND, trans, both);
    justice = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, OR, q, m), justice);
  }
  FlatHierarchy_set_trans(h, trans);
  return reverse(justice);
}
