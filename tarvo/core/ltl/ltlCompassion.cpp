// Fair computations under justice and compassion (strong fairness) over the
// monolithic transition relation of a machine, and lasso witnesses for
// them. Closures recompute the image of the whole set: compassion products
// are rare and small.
#include <initializer_list>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/Logger.h"

namespace {

struct Rel {
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  bdd_handle cur_cube, next_cube;
  Rel(BddEnc_ptr e) : enc(e), dd(BddEnc_get_dd_manager(e)) {
    cur_cube = BddEnc_get_state_vars_cube(e);
    bdd_handle in = BddEnc_get_input_vars_cube(e);
    bdd_and_accumulate(dd, &cur_cube, in);
    bdd_free(dd, in);
    next_cube = BddEnc_get_next_state_vars_cube(e);
  }
  ~Rel() {
    bdd_free(dd, cur_cube);
    bdd_free(dd, next_cube);
  }
  bdd_handle image(bdd_handle x, bdd_handle t) const {
    bdd_handle y = bdd_and_abstract(dd, t, x, cur_cube);
    bdd_handle r = BddEnc_next_state_var_to_state_var(enc, y);
    bdd_free(dd, y);
    return r;
  }
  bdd_handle preimage(bdd_handle x, bdd_handle t) const {
    bdd_handle xn = BddEnc_state_var_to_next_state_var(enc, x);
    bdd_handle r = bdd_and_abstract(dd, t, xn, next_cube);
    bdd_free(dd, xn);
    // inputs are not part of a state
    bdd_handle in = BddEnc_get_input_vars_cube(enc);
    bdd_handle s = bdd_forsome(dd, r, in);
    bdd_free(dd, in);
    bdd_free(dd, r);
    return s;
  }
  bdd_handle successors(bdd_handle r, bdd_handle t) const {
    bdd_handle z = bdd_dup(r);
    for (;;) {
      bdd_handle img = image(z, t);
      bdd_handle nz = bdd_or(dd, z, img);
      bdd_free(dd, img);
      const bool same = nz == z;
      bdd_free(dd, z);
      z = nz;
      if (same) return z;
    }
  }
  bdd_handle predecessors(bdd_handle t, bdd_handle r) const {
    bdd_handle z = bdd_dup(r);
    for (;;) {
      bdd_handle pre = preimage(z, t);
      bdd_handle nz = bdd_or(dd, z, pre);
      bdd_free(dd, pre);
      const bool same = nz == z;
      bdd_free(dd, z);
      z = nz;
      if (same) return z;
    }
  }
  // t & x' (transitions ending in x).
  void restrict_to(bdd_handle* t, bdd_handle x) const {
    bdd_handle xn = BddEnc_state_var_to_next_state_var(enc, x);
    bdd_and_accumulate(dd, t, xn);
    bdd_free(dd, xn);
  }
  // A shortest path from a state of start into target, newest first.
  std::vector<bdd_handle> path(bdd_handle start, bdd_handle target, bdd_handle t) const {
    auto layer_meeting = [&](bdd_handle set) {
      bdd_handle l = preimage(target, t);
      while (!bdd_intersected(dd, set, l)) {
        bdd_handle nl = preimage(l, t);
        bdd_free(dd, l);
        l = nl;
      }
      return l;
    };
    std::vector<bdd_handle> list;
    bdd_handle l = layer_meeting(start);
    bdd_handle sl = bdd_and(dd, start, l);
    bdd_handle xs = BddEnc_pick_one_state(enc, sl);
    bdd_free(dd, sl);
    bdd_free(dd, l);
    list.push_back(xs);
    bdd_handle n = image(xs, t);
    while (!bdd_intersected(dd, n, target)) {
      bdd_handle ly = layer_meeting(n);
      bdd_handle ny = bdd_and(dd, n, ly);
      bdd_handle y = BddEnc_pick_one_state(enc, ny);
      bdd_free(dd, ny);
      bdd_free(dd, ly);
      list.insert(list.begin(), y);
      bdd_free(dd, n);
      n = image(y, t);
    }
    bdd_handle nz = bdd_and(dd, n, target);
    list.insert(list.begin(), BddEnc_pick_one_state(enc, nz));
    bdd_free(dd, nz);
    bdd_free(dd, n);
    return list;
  }
};

// T: the transition relation within the state constraints at both ends.
bdd_handle constrained_trans(BddFsm_ptr fsm, BddEnc_ptr enc) {
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle t = BddFsm_get_monolithic_trans_bdd(fsm);
  bdd_handle c = BddFsm_get_state_constraints(fsm);
  bdd_handle cn = BddEnc_state_var_to_next_state_var(enc, c);
  bdd_and_accumulate(dd, &t, c);
  bdd_and_accumulate(dd, &t, cn);
  bdd_handle ic = BddFsm_get_input_constraints(fsm);
  bdd_and_accumulate(dd, &t, ic);
  for (bdd_handle x : {c, cn, ic}) bdd_free(dd, x);
  return t;
}

bool verbose(BddFsm_ptr fsm) {
  return opt_verbose_level_gt(OptsHandler_of(DDMgr_get_environment(BddFsm_get_dd_manager(fsm))), 0);
}
Logger_ptr logger_of(BddFsm_ptr fsm) { return Logger_of(DDMgr_get_environment(BddFsm_get_dd_manager(fsm))); }

}  // namespace

bdd_handle feasible(BddFsm_ptr fsm, BddEnc_ptr enc) {
  Rel rel(enc);
  DDMgr_ptr dd = rel.dd;
  if (verbose(fsm)) Logger_log(logger_of(fsm), "checking feasability...\n");
  bdd_handle t = constrained_trans(fsm, enc);
  bdd_handle init = BddFsm_get_init(fsm);
  bdd_handle c = BddFsm_get_state_constraints(fsm);
  bdd_and_accumulate(dd, &init, c);
  bdd_free(dd, c);
  bdd_handle s = rel.successors(init, t);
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
      bdd_free(dd, s);
      s = rel.successors(p, t);
      bdd_free(dd, p);
      rel.restrict_to(&t, s);
    }
    for (FairnessListIterator_ptr it = FairnessList_begin(compassion); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      if (verbose(fsm)) Logger_log(logger_of(fsm), "evaluating compassion constraint\n");
      bdd_handle p = CompassionList_get_p(compassion, it);
      bdd_handle q = CompassionList_get_q(compassion, it);
      bdd_and_accumulate(dd, &q, s);
      bdd_handle sq = rel.successors(q, t);
      bdd_handle np = bdd_not(dd, p);
      bdd_and_accumulate(dd, &s, np);
      bdd_or_accumulate(dd, &s, sq);
      for (bdd_handle x : {p, q, sq, np}) bdd_free(dd, x);
      rel.restrict_to(&t, s);
    }
    // keep the states with a predecessor in the set
    for (;;) {
      bdd_handle img = rel.image(s, t);
      bdd_handle ns = bdd_and(dd, s, img);
      bdd_free(dd, img);
      const bool same = ns == s;
      bdd_free(dd, s);
      s = ns;
      if (same) break;
    }
    const bool done = s == old;
    bdd_free(dd, old);
    if (done) break;
  }
  bdd_free(dd, t);
  return s;
}

node_ptr witness(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle fs) {
  Rel rel(enc);
  DDMgr_ptr dd = rel.dd;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(DDMgr_get_environment(dd), ENV_NODE_MGR);
  bdd_handle t = constrained_trans(fsm, enc);
  bdd_handle tf = bdd_dup(t);
  bdd_and_accumulate(dd, &tf, fs);
  // an initial strongly connected set of the feasible states
  bdd_handle s = BddEnc_pick_one_state(enc, fs);
  bdd_handle succ, pred;
  for (;;) {
    succ = rel.successors(s, tf);
    pred = rel.predecessors(tf, s);
    bdd_handle nsucc = bdd_not(dd, succ);
    bdd_handle outside = bdd_and(dd, pred, nsucc);
    bdd_free(dd, nsucc);
    if (bdd_is_false(dd, outside)) {
      bdd_free(dd, outside);
      break;
    }
    bdd_free(dd, s);
    s = BddEnc_pick_one_state(enc, outside);
    for (bdd_handle x : {outside, succ, pred}) bdd_free(dd, x);
  }
  bdd_handle scc = bdd_and(dd, succ, pred);
  bdd_handle tstar = bdd_and(dd, tf, scc);
  rel.restrict_to(&tstar, scc);
  bdd_handle init = BddFsm_get_init(fsm);
  bdd_handle c = BddFsm_get_state_constraints(fsm);
  bdd_and_accumulate(dd, &init, c);
  bdd_free(dd, c);
  // prefix: initial state to a state x of the set
  std::vector<bdd_handle> prefix = rel.path(init, scc, t);
  std::vector<bdd_handle> states(prefix.rbegin(), prefix.rend());
  bdd_handle x = states.back();
  std::vector<bdd_handle> cycle{bdd_dup(x)};
  auto met = [&](bdd_handle set) {
    for (bdd_handle st : cycle)
      if (bdd_intersected(dd, st, set)) return true;
    return false;
  };
  auto extend = [&](bdd_handle target) {
    std::vector<bdd_handle> p = rel.path(cycle.back(), target, tstar);
    bdd_free(dd, p.back());  // the current last state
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
  extend(x);
  for (size_t k = 1; k < cycle.size(); ++k) states.push_back(cycle[k]);
  bdd_free(dd, cycle[0]);
  // states into a witness path with inputs
  node_ptr path = NodeMgr_cons(nodes, (node_ptr)bdd_dup(states[0]), nullptr);
  for (size_t k = 1; k < states.size(); ++k) {
    bdd_handle in = BddFsm_states_to_states_get_inputs(fsm, states[k - 1], states[k]);
    bdd_handle i = BddEnc_pick_one_input(enc, in);
    bdd_free(dd, in);
    path = NodeMgr_cons(nodes, (node_ptr)bdd_dup(states[k]), NodeMgr_cons(nodes, (node_ptr)i, path));
  }
  for (bdd_handle st : states) bdd_free(dd, st);
  for (bdd_handle h : {t, tf, s, succ, pred, scc, tstar, init}) bdd_free(dd, h);
  return reverse(path);
}
