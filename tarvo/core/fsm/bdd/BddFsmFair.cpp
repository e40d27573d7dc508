// Fair states of a BDD machine (Emerson-Lei fixpoints over state-input
// pairs, backward and forward), legal state-input pairs, the machine check
// (emptiness, totality, deadlocks) and the options of forward Emerson-Lei.
#include <initializer_list>
#include <cstring>
#include <map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm_private.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

// Computes the fair and reverse fair state-input pairs of a BDD machine, projects them to states,
// checks the machine and switches options for forward Emerson-Lei. One fixpoint routine serves
// both directions and takes its image steps from a helper; the getters run it on first use, keep
// the result in the machine's cache and hand out new references. The machine check builds on these
// getters. Option switching stands apart: the old values are saved in this record, then written
// back and freed by the restore call, so the two calls go in pairs with the same option mask.
struct BddELFwdSavedOptions_TAG {
  bool forward_search;
  bool ltl_tableau_forward_search;
  bool use_reachable_states;
  bool counter_examples;
};

namespace {

TarvoEnv_ptr env_of(const BddFsm_ptr self) { return DDMgr_get_environment(self->dd); }

// Owns one reference and frees it at the end of the scope; null means nothing to free. Copying is
// deleted because two owners would free the same reference twice. To hand the handle to a caller,
// the code copies f out and sets it to null, which disarms the destructor.
struct Bdd {
  DDMgr_ptr dd;
  bdd_handle f;
  Bdd(DDMgr_ptr d, bdd_handle h) : dd(d), f(h) {}
  Bdd(const Bdd&) = delete;
  Bdd& operator=(const Bdd&) = delete;
  ~Bdd() {
    if (f != nullptr) bdd_free(dd, f);
  }
  // The argument is evaluated before the call, so x.reset(bdd_and(dd, x, y)) reads the old handle
  // while it is still referenced, and only then is it freed.
  void reset(bdd_handle h) {
    if (f != nullptr) bdd_free(dd, f);
    f = h;
  }
  // Lends the handle without passing on ownership; a callee that needs to keep it has to take its
  // own reference.
  operator bdd_handle() const { return f; }
};

// EX: weak backward image of the states of SI; EY: forward image of SI.
// Both within the reachable states when use_reachable_states is on.
bdd_handle ex_or_ey(BddFsm_ptr self, bdd_handle si, bool backward) {
  DDMgr_ptr dd = self->dd;
  Bdd r(dd, nullptr);
  if (backward) {
    // The backward image works on states, so the inputs of the pairs are dropped first; the
    // forward image below takes the pairs as they are.
    Bdd s(dd, BddFsm_states_inputs_to_states(self, si));
    r.reset(BddFsm_get_weak_backward_image(self, s));
  } else {
    r.reset(BddFsm_get_forward_image_states_inputs(self, si));
  }
  if (opt_use_reachable_states(OptsHandler_of(env_of(self)))) {
    Bdd reach(dd, BddFsm_get_reachable_states(self));
    r.reset(bdd_and(dd, r, reach));
  }
  bdd_handle out = r.f;
  r.f = nullptr;
  return out;
}

// Emerson-Lei (Emerson, Lei, LICS 1986) over state-input pairs: the greatest
// fixpoint Z of the pairs that reach, through legal pairs, every justice set
// inside Z; backward for fair pairs, forward for reverse fair pairs.
bdd_handle emerson_lei(BddFsm_ptr self, bool backward) {
  DDMgr_ptr dd = self->dd;
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr log = Logger_of(env);
  const bool use_reach = opt_use_reachable_states(opts);
  // The direction is flipped on purpose: the backward search needs pairs that have a successor,
  // the forward search needs pairs that are themselves successors.
  Bdd legal(dd, BddFsm_get_states_inputs_constraints(self, !backward));
  Bdd reach(dd, use_reach ? BddFsm_get_reachable_states(self) : bdd_true(dd));
  if (use_reach) legal.reset(bdd_and(dd, legal, reach));
  Logger_vlog(log, opts, 2,
              backward ? "Computing the set of fair <state>x<input> pairs\n"
                       : "Computing the set of reverse fair <state>x<input> pairs\n");
  Bdd z(dd, bdd_true(dd));
  // Starting from false, which differs from the true in z, makes the outer loop run at least once.
  Bdd zold(dd, bdd_false(dd));
  int r = 0;
  // Equal sets have the same handle in a reduced ordered BDD package, so comparing pointers
  // detects the fixpoint. Since z is intersected with a new set in each round, it can only shrink,
  // and the loop ends. Example, inputs left out: with s0->s1, s1->s1, s2->s2 and the justice set
  // {s1}, the first round cuts z to {s0, s1}, because s2 never reaches s1; the second round
  // changes nothing and the loop stops.
  while (z.f != zold.f) {
    if (opt_verbose_level_gt(opts, 5)) {
      Logger_log(log, "  size of res%d = %g <states>x<input>, %d BDD nodes\n", r,
                 BddEnc_count_states_inputs_of_bdd(self->enc, z), bdd_size(dd, z));
    }
    ++r;
    // The extra reference keeps the previous set alive, so its handle cannot be reused for another
    // BDD before the comparison.
    zold.reset(bdd_dup(z));
    // Collects the intersection over the justice sets. With an empty justice list it stays equal
    // to z, and the fixpoint then asks only for an endless path.
    Bdd a(dd, bdd_dup(z));
    for (FairnessListIterator_ptr it = FairnessList_begin(self->justice); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      Bdd p(dd, JusticeList_get_p(self->justice, it));
      Bdd y(dd, bdd_and(dd, z, p));
      if (use_reach) y.reset(bdd_and(dd, y, reach));
      // n is the frontier, the pairs added to y in the last step. Taking the image of the frontier
      // alone avoids expanding the whole of y again, and an empty frontier means that y is closed.
      // An empty justice set within z skips the loop and empties a.
      Bdd n(dd, bdd_dup(y));
      int j = 0;
      while (!bdd_is_false(dd, n)) {
        if (opt_verbose_level_gt(opts, 5)) {
          Logger_log(log, "    size of Y%d = %g <states>x<inputs>, %d BDD nodes\n", j,
                     BddEnc_count_states_inputs_of_bdd(self->enc, y), bdd_size(dd, y));
        }
        ++j;
        Bdd yold(dd, bdd_dup(y));
        Bdd step(dd, ex_or_ey(self, n, backward));
        // Pairs outside legal are cut at every step, so a path cannot run through them.
        step.reset(bdd_and(dd, legal, step));
        y.reset(bdd_or(dd, y, step));
        Bdd nyold(dd, bdd_not(dd, yold));
        n.reset(bdd_and(dd, y, nyold));
      }
      a.reset(bdd_and(dd, a, y));
    }
    // Being able to reach each justice set is not enough: a pair stays in z only if one more step
    // leads into a, so that the path can go on from there.
    Bdd ea(dd, ex_or_ey(self, a, backward));
    ea.reset(bdd_and(dd, ea, legal));
    z.reset(bdd_and(dd, z, ea));
  }
  Logger_vlog(log, opts, 2, "done\n");
  bdd_handle out = z.f;
  z.f = nullptr;
  return out;
}

void print_rule(FILE* out) { fprintf(out, "##########################################################\n"); }

// The current-state, frozen and input variables of the layers of the
// default layer class. A symbol table without that class (a bare encoding)
// has no such list to walk: the encoding's own layers stand for it.
NodeList_ptr check_vars(BddFsm_ptr self) {
  array_t* layers =
      SymbTable_get_class_layer_names(self->symb_table, SymbTable_get_default_layers_class_name(self->symb_table));
  if (layers == nullptr) layers = BaseEnc_get_committed_layer_names(BASE_ENC(self->enc));
  return SymbTable_get_layers_sf_i_vars(self->symb_table, layers);
}

}  // namespace

// The pairs of R (the reachable states, or every state) that have a
// successor: forward, the successors of R with their inputs; backward, the
// pairs of R with a successor under the transition relation alone.
bdd_handle BddFsm_get_states_inputs_constraints(BddFsm_ptr self, bool forward) {
  DDMgr_ptr dd = self->dd;
  Bdd r(dd, opt_use_reachable_states(OptsHandler_of(env_of(self))) ? BddFsm_get_reachable_states(self)
                                                                     : bdd_true(dd));
  return forward ? BddFsm_get_forward_image_states_inputs(self, r)
                 : BddTrans_get_backward_image_state_input(self->trans, r);
}

// Computes on first use and caches. The cache keeps its own reference and the caller gets another
// one, which it has to free. A cached set is not recomputed when use_reachable_states changes
// later.
bdd_handle BddFsm_get_fair_states_inputs(BddFsm_ptr self) {
  if (self->cache->fair_states_inputs == nullptr) self->cache->fair_states_inputs = emerson_lei(self, true);
  return bdd_dup(self->cache->fair_states_inputs);
}

bdd_handle BddFsm_get_fair_states(BddFsm_ptr self) {
  if (self->cache->fair_states == nullptr) {
    Bdd si(self->dd, BddFsm_get_fair_states_inputs(self));
    // The projection returns a new reference that the cache takes over; the pairs themselves are
    // freed with si.
    self->cache->fair_states = BddFsm_states_inputs_to_states(self, si);
  }
  return bdd_dup(self->cache->fair_states);
}

// Tests inclusion, not equality: each given state has to be fair. The empty set passes.
bool BddFsm_is_fair_states(BddFsm_ptr self, bdd_handle states) {
  Bdd fair(self->dd, BddFsm_get_fair_states(self));
  return bdd_entailed(self->dd, states, fair) != 0;
}

// Same caching and ownership as for the fair pairs, with the fixpoint run forward.
bdd_handle BddFsm_get_revfair_states_inputs(BddFsm_ptr self) {
  if (self->cache->revfair_states_inputs == nullptr) {
    self->cache->revfair_states_inputs = emerson_lei(self, false);
  }
  return bdd_dup(self->cache->revfair_states_inputs);
}

bdd_handle BddFsm_get_revfair_states(BddFsm_ptr self) {
  if (self->cache->revfair_states == nullptr) {
    Bdd si(self->dd, BddFsm_get_revfair_states_inputs(self));
    self->cache->revfair_states = BddFsm_states_inputs_to_states(self, si);
  }
  return bdd_dup(self->cache->revfair_states);
}

void BddFsm_check_machine(BddFsm_ptr self) {
  DDMgr_ptr dd = self->dd;
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  FILE* out = StreamMgr_get_output_stream(StreamMgr_of(env));
  Logger_vlog(Logger_of(env), opts, 1, "Checking totality and deadlock states.\n");
  if (bdd_is_false(dd, self->init)) ErrorMgr_warning_fsm_init_empty(errors);
  if (bdd_is_false(dd, self->state_constraints)) ErrorMgr_warning_fsm_invar_empty(errors);
  Bdd fsi(dd, BddFsm_get_fair_states_inputs(self));
  if (bdd_is_false(dd, fsi)) {
    ErrorMgr_warning_fsm_fairness_empty(errors);
  } else if (!bdd_is_false(dd, self->init) && !bdd_intersected(dd, self->init, fsi)) {
    ErrorMgr_warning_fsm_init_and_fairness_empty(errors);
  }
  if (BddFsm_is_total(self)) {
    fprintf(out, "\n");
    print_rule(out);
    fprintf(out, "The transition relation is total: No deadlock state exists\n");
    print_rule(out);
    return;
  }
  Bdd ns(dd, BddFsm_get_not_successor_states(self));
  // A single sample state is enough for the report; the set of states without successors may be
  // very large.
  Bdd one(dd, BddEnc_pick_one_state(self->enc, ns));
  fprintf(out, "\n");
  print_rule(out);
  fprintf(out, "The transition relation is not total. A state without\n");
  fprintf(out, "successors is:\n");
  OStream_ptr os = StreamMgr_get_output_ostream(StreamMgr_of(env));
  NodeList_ptr vars = check_vars(self);
  // The variable list set here serves both sample states printed below, so it is destroyed only
  // after the matching BddEnc_print_bdd_end.
  BddEnc_print_bdd_begin(self->enc, vars, false);
  BddEnc_print_bdd(self->enc, one, nullptr, os, nullptr);
  // A state without successors is a deadlock only if it can be reached. When the reachable states
  // are neither computed nor asked for by option, the report prints a note rather than starting
  // that computation here.
  if (!self->cache->reachable.computed && !opt_use_reachable_states(opts)) {
    fprintf(out, "NOTE: No-successor states could be non-reachable, so\n");
    fprintf(out, "      the machine could still be deadlock-free.\n");
    fprintf(out, "      Reachable states have to be computed to check this.\n");
  } else if (BddFsm_is_deadlock_free(self)) {
    fprintf(out, "However, all the states without successors are\n");
    fprintf(out, "non-reachable, so the machine is deadlock-free.\n");
  } else {
    Bdd dl(dd, BddFsm_get_deadlock_states(self));
    Bdd st(dd, BddEnc_pick_one_state(self->enc, dl));
    fprintf(out, "The transition relation is not deadlock-free.\n");
    fprintf(out, "A deadlock state is:\n");
    BddEnc_print_bdd(self->enc, st, nullptr, os, nullptr);
  }
  BddEnc_print_bdd_end(self->enc);
  NodeList_destroy(vars);
  print_rule(out);
}

/* ------------------------------------------- justice-emptiness options */

BddOregJusticeEmptinessBddAlgorithmType Bdd_BddOregJusticeEmptinessBddAlgorithmType_from_string(const char* name) {
  // Null and unknown names both give -1, so the caller has to test for it before using the value.
  // The comparison is case-sensitive.
  if (name == nullptr) return -1;
  if (strcmp(name, "EL_bwd") == 0) return BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_BWD;
  if (strcmp(name, "EL_fwd") == 0) return BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_FWD;
  return -1;
}

const char* Bdd_BddOregJusticeEmptinessBddAlgorithmType_to_string(BddOregJusticeEmptinessBddAlgorithmType self) {
  switch (self) {
    case BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_BWD: return "EL_bwd";
    case BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_FWD: return "EL_fwd";
    default: return "Unknown";
  }
}

void Bdd_print_available_BddOregJusticeEmptinessBddAlgorithms(FILE* file) {
  fprintf(file, "The available algorithms are: ");
  fprintf(file, "%s ", "EL_bwd");
  fprintf(file, "%s ", "EL_fwd");
  fprintf(file, "\n");
}

bool Bdd_elfwd_check_options(TarvoEnv_ptr env, unsigned int which, bool on_fail_print) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  bool ok = true;
  // Records the failure without returning, so one call reports each option that is set wrongly,
  // not just the first.
  auto fail = [&](const char* msg) {
    ok = false;
    if (on_fail_print) fputs(msg, err);
  };
  if ((which & BDD_ELFWD_OPT_FORWARD_SEARCH) && !opt_forward_search(opts)) {
    fail("Forward Emerson-Lei must be used with option forward_search enabled.\n");
  }
  if ((which & BDD_ELFWD_OPT_LTL_TABLEAU_FORWARD_SEARCH) && !opt_ltl_tableau_forward_search(opts)) {
    fail("Forward Emerson-Lei must be used with option ltl_tableau_forward_search enabled.\n");
  }
  if ((which & BDD_ELFWD_OPT_USE_REACHABLE_STATES) && !opt_use_reachable_states(opts)) {
    fail("Forward Emerson-Lei must be used with option use_reachable_states enabled.\n");
  }
  // This test is the reverse of the others: the option has to be off.
  if ((which & BDD_ELFWD_OPT_COUNTER_EXAMPLES) && opt_counter_examples(opts)) {
    fail("Forward Emerson-Lei must be used with counterexamples disabled (feature not implemented yet).\n");
  }
  return ok;
}

BddELFwdSavedOptions_ptr Bdd_elfwd_check_set_and_save_options(TarvoEnv_ptr env, unsigned int which) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The check only serves the messages here; its result does not decide whether the options below
  // are changed.
  if (opt_verbose_level_gt(opts, 0)) {
    if (!Bdd_elfwd_check_options(env, which, true)) {
      fprintf(StreamMgr_get_error_stream(StreamMgr_of(env)),
              "Temporarily (un)setting options as required for forward Emerson-Lei.\n");
    }
  }
  BddELFwdSavedOptions_ptr saved = ALLOC(BddELFwdSavedOptions_TAG, 1);
  // All four values are saved whatever the mask says, and before the first setter runs, since
  // afterwards the old values would be lost.
  saved->forward_search = opt_forward_search(opts);
  saved->ltl_tableau_forward_search = opt_ltl_tableau_forward_search(opts);
  saved->use_reachable_states = opt_use_reachable_states(opts);
  saved->counter_examples = opt_counter_examples(opts);
  // Only options in the mask are touched. With forward_search and counter_examples in it, starting
  // off and on, they become on and off here, and the restore call turns them back to off and on.
  if (which & BDD_ELFWD_OPT_FORWARD_SEARCH) set_forward_search(opts);
  if (which & BDD_ELFWD_OPT_LTL_TABLEAU_FORWARD_SEARCH) set_ltl_tableau_forward_search(opts);
  if (which & BDD_ELFWD_OPT_USE_REACHABLE_STATES) set_use_reachable_states(opts);
  if (which & BDD_ELFWD_OPT_COUNTER_EXAMPLES) unset_counter_examples(opts);
  return saved;
}

// Needs the mask given when saving: an option left out here keeps its forced value. The record is
// freed at the end, so it can be restored only once.
void Bdd_elfwd_restore_options(TarvoEnv_ptr env, unsigned int which, BddELFwdSavedOptions_ptr saved) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  auto put = [&](bool on, void (*set)(OptsHandler_ptr), void (*unset)(OptsHandler_ptr)) {
    if (on) set(opts);
    else unset(opts);
  };
  if (which & BDD_ELFWD_OPT_FORWARD_SEARCH) put(saved->forward_search, set_forward_search, unset_forward_search);
  if (which & BDD_ELFWD_OPT_LTL_TABLEAU_FORWARD_SEARCH) {
    put(saved->ltl_tableau_forward_search, set_ltl_tableau_forward_search, unset_ltl_tableau_forward_search);
  }
  if (which & BDD_ELFWD_OPT_USE_REACHABLE_STATES) {
    put(saved->use_reachable_states, set_use_reachable_states, unset_use_reachable_states);
  }
  if (which & BDD_ELFWD_OPT_COUNTER_EXAMPLES) {
    put(saved->counter_examples, set_counter_examples, unset_counter_examples);
  }
  FREE(saved);
}
