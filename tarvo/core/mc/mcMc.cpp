// Fixpoint operators of CTL with fairness, bounded CTL and the two COMPUTE
// distances. Sets are compared by handle identity (BDDs are canonical).
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Computes sets of states by iterating image operations on BDDs until a handle repeats, a frontier
// empties or a bound runs out. The unbounded state operators rest on `ex`, which masks its target
// with the fair states, while the `_si` variants work on state-input pairs and leave fairness to
// `eg_si` and `eg`. `au` is derived from `eu` and `eg` by negation, and the bounded operators pass
// their step functions to `bounded`. `minu` searches forward and `maxu` backward, and both return
// a step count instead of a set. Returned handles belong to the caller, and argument sets are left
// unreleased except where a helper takes ownership.
struct Ctx {
  TarvoEnv_ptr env;
  DDMgr_ptr dd;
  BddEnc_ptr enc;
  OptsHandler_ptr opts;
  Logger_ptr logger;
  // Members are initialised in declaration order, so `env` has to stay declared before `opts` and
  // `logger`, which are looked up through it.
  explicit Ctx(BddFsm_ptr fsm)
      : env(mc_env_of(fsm)), dd(BddFsm_get_dd_manager(fsm)), enc(BddFsm_get_bdd_encoding(fsm)),
        opts(OptsHandler_of(env)), logger(Logger_of(env)) {}
  bool verbose(int level) const { return opt_verbose_level_gt(opts, level); }
  // `fmt` must hold exactly one `%N`, which consumes the node passed as the only argument.
  void opening(const char* fmt) const {
    if (!verbose(1)) return;
    auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    Logger_nlog(logger, printer, fmt, ErrorMgr_get_the_node(ErrorMgr_of(env)));
  }
  void size_line(const char* name, int n, bdd_handle y) const {
    if (!verbose(1)) return;
    Logger_log(logger, "size of %s%d = %g states, %d BDD nodes\n", name, n, BddEnc_count_states_of_bdd(enc, y),
               bdd_size(dd, y));
  }
};

// x := x & y, with y released.
void and_into(DDMgr_ptr dd, bdd_handle* x, bdd_handle y) {
  bdd_and_accumulate(dd, x, y);
  bdd_free(dd, y);
}
// Takes ownership of `y` just as `and_into` does, so a caller must not use or free it afterwards.
void or_into(DDMgr_ptr dd, bdd_handle* x, bdd_handle y) {
  bdd_or_accumulate(dd, x, y);
  bdd_free(dd, y);
}

// x restricted to the reachable states when use_reachable_states is set.
void restrict_reach(BddFsm_ptr fsm, const Ctx& c, bdd_handle* x) {
  if (!opt_use_reachable_states(c.opts)) return;
  and_into(c.dd, x, BddFsm_get_reachable_states(fsm));
}

// g & fair states, restricted to the reachable states.
bdd_handle fair_start(BddFsm_ptr fsm, const Ctx& c, bdd_handle g) {
  // Works on a duplicate because accumulation overwrites its target, and `g` still belongs to the
  // caller.
  bdd_handle y = bdd_dup(g);
  and_into(c.dd, &y, BddFsm_get_fair_states(fsm));
  restrict_reach(fsm, c, &y);
  return y;
}

}  // namespace

TarvoEnv_ptr mc_env_of(BddFsm_ptr fsm) { return DDMgr_get_environment(BddFsm_get_dd_manager(fsm)); }

// Any sign other than 1 selects the complement. Both branches give a handle the caller must free,
// so call sites need no case split.
bdd_handle mc_sign_bdd(DDMgr_ptr dd, bdd_handle f, int sign) { return sign == 1 ? bdd_dup(f) : bdd_not(dd, f); }

// Gives the states with at least one successor that is in `g` and fair. Masking the target before
// the backward image is what makes the quantifier range over fair paths only.
bdd_handle ex(BddFsm_ptr fsm, bdd_handle g) {
  Ctx c(fsm);
  bdd_handle z = fair_start(fsm, c, g);
  bdd_handle r = BddFsm_get_backward_image(fsm, z);
  bdd_free(c.dd, z);
  restrict_reach(fsm, c, &r);
  return r;
}

// Consumes `step` and replaces both `set` and `frontier`. With set {a} and step {a, b}, the set
// becomes {a, b} and the frontier {b}; an empty frontier tells the caller that nothing new was
// found.
void mc_grow_with_frontier(DDMgr_ptr dd, bdd_handle* set, bdd_handle* frontier, bdd_handle step) {
  bdd_handle old = bdd_dup(*set);
  or_into(dd, set, step);
  bdd_free(dd, *frontier);
  bdd_handle nold = bdd_not(dd, old);
  *frontier = bdd_and(dd, *set, nold);
  bdd_free(dd, nold);
  bdd_free(dd, old);
}

// Least fixpoint that starts from the fair part of `g` and adds `f` states backwards. On a fair
// chain s0 -> s1 -> s2 with f = {s0, s1} and g = {s2}, the frontier goes {s2}, {s1}, {s0}, empty.
// If `g` has no fair state, the loop is skipped and the empty set is returned.
bdd_handle eu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g) {
  Ctx c(fsm);
  bdd_handle y = fair_start(fsm, c, g);
  bdd_handle fresh = bdd_dup(y);
  c.opening("eu: computing fixed point approximations for %N ...\n");
  int n = 1;
  while (bdd_isnot_false(c.dd, fresh)) {
    c.size_line("Y", n++, y);
    // The frontier alone is enough here, since predecessors of older states were added in earlier
    // rounds and EX distributes over union.
    bdd_handle step = ex(fsm, fresh);
    bdd_and_accumulate(c.dd, &step, f);
    mc_grow_with_frontier(c.dd, &y, &fresh, step);
  }
  bdd_free(c.dd, fresh);
  return y;
}

bdd_handle ef(BddFsm_ptr fsm, bdd_handle g) {
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  bdd_handle one = bdd_true(dd);
  bdd_handle r = eu(fsm, one, g);
  bdd_free(dd, one);
  return r;
}

// The inputs of the target pairs are projected away first, because a predecessor only has to reach
// the state, whatever input follows. No fairness is applied, unlike in `ex`.
bdd_handle ex_si(BddFsm_ptr fsm, bdd_handle si) {
  Ctx c(fsm);
  bdd_handle s = BddFsm_states_inputs_to_states(fsm, si);
  bdd_handle r = BddFsm_get_weak_backward_image(fsm, s);
  bdd_free(c.dd, s);
  restrict_reach(fsm, c, &r);
  return r;
}

// Same frontier scheme as `eu`, but over pairs and without a fairness mask, so any fairness wanted
// must already be in the arguments.
bdd_handle eu_si(BddFsm_ptr fsm, bdd_handle f, bdd_handle g) {
  Ctx c(fsm);
  bdd_handle y = bdd_dup(g);
  restrict_reach(fsm, c, &y);
  bdd_handle fresh = bdd_dup(y);
  int n = 0;
  while (bdd_isnot_false(c.dd, fresh)) {
    if (c.verbose(5)) {
      Logger_log(c.logger, "    size of Y%d = %g <states>x<inputs>, %d BDD nodes\n", n,
                 BddEnc_count_states_inputs_of_bdd(c.enc, y), bdd_size(c.dd, y));
    }
    ++n;
    bdd_handle step = ex_si(fsm, fresh);
    bdd_and_accumulate(c.dd, &step, f);
    mc_grow_with_frontier(c.dd, &y, &fresh, step);
  }
  bdd_free(c.dd, fresh);
  return y;
}

// Greatest fixpoint: each round keeps the pairs in `gg` that can step to a pair from which every
// justice condition is reachable inside `gg`. The set only shrinks, which guarantees termination.
bdd_handle eg_si(BddFsm_ptr fsm, bdd_handle g) {
  Ctx c(fsm);
  bdd_handle gg = bdd_dup(g);
  and_into(c.dd, &gg, BddFsm_get_states_inputs_constraints(fsm, false));
  restrict_reach(fsm, c, &gg);
  // True and false differ, so the loop body runs at least once.
  bdd_handle z = bdd_true(c.dd);
  bdd_handle old = bdd_false(c.dd);
  JusticeList_ptr justice = BddFsm_get_justice(fsm);
  int n = 0;
  while (z != old) {
    if (c.verbose(1)) {
      Logger_log(c.logger, "  size of res%d = %g <states>x<input>, %d BDD nodes\n", n,
                 BddEnc_count_states_inputs_of_bdd(c.enc, z), bdd_size(c.dd, z));
    }
    ++n;
    bdd_free(c.dd, old);
    // `old` holds its own reference, so the previous set outlives the update of `z` and the handle
    // comparison in the loop condition stays meaningful.
    old = bdd_dup(z);
    // Starting from `z` also covers an empty justice list: the round then reduces to the plain EG
    // step, z & gg & EX z.
    bdd_handle acc = bdd_dup(z);
    for (FairnessListIterator_ptr it = FairnessList_begin(justice); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      bdd_handle p = JusticeList_get_p(justice, it);
      // Uses `z` as it stood at the start of the round, not the partly narrowed `acc`, so the
      // order of the justice conditions does not matter.
      bdd_handle zp = bdd_and(c.dd, z, p);
      bdd_free(c.dd, p);
      and_into(c.dd, &acc, eu_si(fsm, gg, zp));
      bdd_free(c.dd, zp);
    }
    bdd_handle back = ex_si(fsm, acc);
    bdd_free(c.dd, acc);
    bdd_and_accumulate(c.dd, &back, gg);
    and_into(c.dd, &z, back);
  }
  bdd_free(c.dd, old);
  bdd_free(c.dd, gg);
  return z;
}

bdd_handle eg(BddFsm_ptr fsm, bdd_handle g) {
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  // EG true under fairness is exactly the set of fair states, so the nested fixpoint can be
  // skipped.
  if (bdd_is_true(dd, g)) return BddFsm_get_fair_states(fsm);
  bdd_handle si = BddFsm_get_fair_states_inputs(fsm);
  bdd_and_accumulate(dd, &si, g);
  bdd_handle r = eg_si(fsm, si);
  bdd_free(dd, si);
  bdd_handle s = BddFsm_states_inputs_to_states(fsm, r);
  bdd_free(dd, r);
  return s;
}

// Uses A[f U g] = !(E[!g U (!f & !g)] | EG !g): the until fails if `f` breaks before `g`, or if
// `g` never comes. A state without a fair path satisfies neither part, so it lands in the result.
bdd_handle au(BddFsm_ptr fsm, bdd_handle f, bdd_handle g) {
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  bdd_handle nf = bdd_not(dd, f), ng = bdd_not(dd, g);
  bdd_handle both = bdd_and(dd, nf, ng);
  bdd_handle a = eu(fsm, ng, both);
  bdd_handle b = eg(fsm, ng);
  or_into(dd, &a, b);
  bdd_handle r = bdd_not(dd, a);
  for (bdd_handle x : {nf, ng, both, a}) bdd_free(dd, x);
  return r;
}

namespace {

// The two phases shared by the bounded operators: `widen` runs at most
// sup - inf times, `shift` at most inf times, each stopping early on an
// unchanged set.
template <typename W, typename S>
bdd_handle bounded(BddFsm_ptr fsm, const Ctx& c, bdd_handle g, int inf, int sup, const char* opening, W widen,
                   S shift) {
  // The window is built backwards from its far end: with inf = 2 and sup = 5, at most 3 widening
  // rounds are followed by at most 2 shifts. Both callbacks must return a new handle and leave `y`
  // alone, because it is freed here.
  bdd_handle y = fair_start(fsm, c, g);
  c.opening(opening);
  int n = 1;
  for (int k = 0; k < sup - inf; ++k) {
    c.size_line("Y", n++, y);
    bdd_handle next = widen(y);
    // Compared before `y` is freed. An unchanged set is a fixpoint of the step, so the remaining
    // rounds would not alter it.
    const bool same = next == y;
    bdd_free(c.dd, y);
    y = next;
    if (same) break;
  }
  if (inf == 0) return y;
  for (int k = 0; k < inf; ++k) {
    c.size_line("Y", n++, y);
    bdd_handle next = shift(y);
    const bool same = next == y;
    bdd_free(c.dd, y);
    y = next;
    if (same) break;
  }
  return y;
}

}  // namespace

bdd_handle ebu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g, int inf, int sup) {
  Ctx c(fsm);
  // An empty or negative range contains no step at which `g` could hold, so no state qualifies.
  if (sup < inf || inf < 0) return bdd_false(c.dd);
  auto step = [&](bdd_handle y) {
    bdd_handle e = ex(fsm, y);
    bdd_and_accumulate(c.dd, &e, f);
    return e;
  };
  return bounded(
      fsm, c, g, inf, sup, "ebu: computing fixed point approximations for  %N ...\n",
      [&](bdd_handle y) {
        bdd_handle e = step(y);
        // Keeping `y` retains states that need fewer steps. Take s0 -> s1 -> s2 -> s3, s3 looping,
        // all fair, f true, g = {s3} and range 1..2: widening gives {s2, s3}, then the shift gives
        // {s1, s2, s3}.
        bdd_or_accumulate(c.dd, &e, y);
        return e;
      },
      step);
}

bdd_handle ebf(BddFsm_ptr fsm, bdd_handle g, int inf, int sup) {
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  bdd_handle one = bdd_true(dd);
  bdd_handle r = ebu(fsm, one, g, inf, sup);
  bdd_free(dd, one);
  return r;
}

bdd_handle ebg(BddFsm_ptr fsm, bdd_handle g, int inf, int sup) {
  Ctx c(fsm);
  // Over an empty range there is nothing to violate, hence true, where `ebu` and `abu` return
  // false.
  if (sup < inf || inf < 0) return bdd_true(c.dd);
  return bounded(
      fsm, c, g, inf, sup, "ebg: computing fixed point approximations for %N ...\n",
      [&](bdd_handle y) {
        // Each round lengthens the run of `g` states by one, so range 0..2 takes two rounds and
        // demands `g` at three consecutive states. The shift drops the intersection because `g`
        // need not hold before `inf`.
        bdd_handle e = ex(fsm, y);
        bdd_and_accumulate(c.dd, &e, y);
        return e;
      },
      [&](bdd_handle y) { return ex(fsm, y); });
}

bdd_handle abu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g, int inf, int sup) {
  Ctx c(fsm);
  if (sup < inf || inf < 0) return bdd_false(c.dd);
  // f & !EX !y
  auto step = [&](bdd_handle y) {
    // The universal step is a double negation: no fair successor may lie outside `y`.
    bdd_handle ny = bdd_not(c.dd, y);
    bdd_handle e = ex(fsm, ny);
    bdd_free(c.dd, ny);
    bdd_handle ne = bdd_not(c.dd, e);
    bdd_free(c.dd, e);
    bdd_and_accumulate(c.dd, &ne, f);
    return ne;
  };
  return bounded(
      fsm, c, g, inf, sup, "abu: computing fixed point approximations for %N ...\n",
      [&](bdd_handle y) {
        bdd_handle e = step(y);
        bdd_or_accumulate(c.dd, &e, y);
        return e;
      },
      step);
}

// Breadth-first search forward from `f`, returning the length of the shortest path to `g`, or -1
// if it is unreachable. The test precedes the count, so overlapping sets give 0.
int minu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g) {
  Ctx c(fsm);
  bdd_handle fair = BddFsm_get_fair_states(fsm);
  bdd_handle reach = BddFsm_get_reachable_states(fsm);
  bdd_handle ff = bdd_and(c.dd, f, fair);
  bdd_and_accumulate(c.dd, &ff, reach);
  bdd_handle gg = bdd_and(c.dd, g, fair);
  bdd_and_accumulate(c.dd, &gg, reach);
  c.opening("minu: computing fixed point approximations for %N ...\n");
  // `rp` takes over the handle of `ff`, which is why `ff` is missing from the final release.
  bdd_handle rp = ff;
  and_into(c.dd, &rp, BddFsm_get_state_constraints(fsm));
  int i = 0, n = 1, result;
  for (;;) {
    c.size_line("Rp", n++, rp);
    if (bdd_intersected(c.dd, rp, gg)) {
      result = i;
      break;
    }
    ++i;
    bdd_handle img = BddFsm_get_forward_image(fsm, rp);
    bdd_and_accumulate(c.dd, &img, fair);
    // Accumulating the earlier states makes the set grow steadily, so an equal handle proves that
    // no new state can appear.
    bdd_or_accumulate(c.dd, &img, rp);
    if (img == rp) {
      bdd_free(c.dd, img);
      result = -1;
      break;
    }
    bdd_free(c.dd, rp);
    rp = img;
  }
  for (bdd_handle x : {rp, gg, fair, reach}) bdd_free(c.dd, x);
  return result;
}

// Returns the longest delay from `f` to `g`, -1 if it is unbounded, or -2 if either set has no
// state in `base`. After k rounds `rp` holds the states that can avoid `g` for k more steps.
int maxu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g) {
  Ctx c(fsm);
  StreamMgr_ptr streams = StreamMgr_of(c.env);
  bdd_handle constr = BddFsm_get_state_constraints(fsm);
  bdd_handle reach = BddFsm_get_reachable_states(fsm);
  bdd_handle fair = BddFsm_get_fair_states(fsm);
  bdd_handle base = bdd_and(c.dd, constr, reach);
  if (bdd_is_false(c.dd, fair)) {
    StreamMgr_print_error(streams, "Warning: fair states are empty. Check FSM totality with check_fsm.\n");
  } else {
    bdd_and_accumulate(c.dd, &base, fair);
  }
  int result = -2;
  if (!bdd_intersected(c.dd, f, base)) {
    StreamMgr_print_error(streams, "Warning: in COMPUTE initial state is empty\n");
  } else if (!bdd_intersected(c.dd, g, base)) {
    StreamMgr_print_error(streams, "Warning: in COMPUTE final state is empty\n");
  } else {
    c.opening("maxu: computing fixed point approximations for %N ...\n");
    bdd_handle ng = bdd_not(c.dd, g);
    bdd_and_accumulate(c.dd, &ng, constr);
    bdd_and_accumulate(c.dd, &ng, fair);
    bdd_handle rp = bdd_and(c.dd, ng, reach);
    bdd_and_accumulate(c.dd, &rp, fair);
    int n = 1;
    result = 0;
    for (;;) {
      c.size_line("Rp", n++, rp);
      // For s0 -> s1 -> s2 with s2 looping, all fair, f = {s0} and g = {s2}, `rp` goes {s0, s1},
      // {s0}, empty, and the result is 2.
      if (!bdd_intersected(c.dd, rp, f)) break;
      ++result;
      bdd_handle pre = BddFsm_get_backward_image(fsm, rp);
      bdd_and_accumulate(c.dd, &pre, reach);
      bdd_and_accumulate(c.dd, &pre, fair);
      bdd_and_accumulate(c.dd, &pre, ng);
      const bool same = pre == rp;
      bdd_free(c.dd, rp);
      rp = pre;
      // A repeated set that still meets `f` means `g` can be avoided forever.
      if (same) {
        result = -1;
        break;
      }
    }
    bdd_free(c.dd, rp);
    bdd_free(c.dd, ng);
  }
  for (bdd_handle x : {constr, reach, fair, base}) bdd_free(c.dd, x);
  return result;
}
