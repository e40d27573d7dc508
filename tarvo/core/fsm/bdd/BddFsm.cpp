// BDD machine: creation, images, reachable states, distances, products.
#include <ctime>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm_private.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

TarvoEnv_ptr env_of(const BddFsm_ptr self) { return DDMgr_get_environment(self->dd); }

// Owns one reference; released at scope end.
struct Bdd {
  DDMgr_ptr dd;
  bdd_handle f;
  // Takes over the reference that comes with h and does not duplicate it. A handle that someone
  // else still owns has to go through bdd_dup first.
  Bdd(DDMgr_ptr d, bdd_handle h) : dd(d), f(h) {}
  // Copying is disabled because two owners of one reference would both free it.
  Bdd(const Bdd&) = delete;
  Bdd& operator=(const Bdd&) = delete;
  ~Bdd() {
    if (f != nullptr) bdd_free(dd, f);
  }
  // The argument is computed before the old handle is freed, so x.reset(bdd_and(dd, x, c)) may
  // read x while building its replacement. The new handle must bring its own reference.
  void reset(bdd_handle h) {
    if (f != nullptr) bdd_free(dd, f);
    f = h;
  }
  bdd_handle release() {
    bdd_handle h = f;
    f = nullptr;
    return h;
  }
  // Lends the handle for use as an argument and adds no reference. A method that wants to return
  // the value has to duplicate it or build a new result from it.
  operator bdd_handle() const { return f; }
};

// Conjoins three sets and frees the intermediate result. The arguments stay with the caller and
// the result carries a new reference.
bdd_handle and3(DDMgr_ptr dd, bdd_handle a, bdd_handle b, bdd_handle c) {
  bdd_handle ab = bdd_and(dd, a, b);
  bdd_handle r = bdd_and(dd, ab, c);
  bdd_free(dd, ab);
  return r;
}

// Existential quantification: a state stays in the result when at least one input value makes f
// true for it.
bdd_handle quantify_inputs(const BddFsm_ptr self, bdd_handle f) {
  Bdd cube(self->dd, BddEnc_get_input_vars_cube(self->enc));
  return bdd_forsome(self->dd, f, cube);
}

// Takes over the reference of v. Callers build v before the call, so v may be derived from the old
// field value, as the products do, and the old value is released afterwards.
void store(DDMgr_ptr dd, bdd_handle* field, bdd_handle v) {
  if (*field != nullptr) bdd_free(dd, *field);
  *field = v;
}

// Processor time, not wall-clock time, so time spent waiting hardly counts. With CLOCKS_PER_SEC at
// 1000000 the divisor is 1000, and 2500000 ticks give 2500 ms.
long cpu_millis() { return (long)(clock() / (CLOCKS_PER_SEC / 1000)); }

}  // namespace

// Gives the machine a private cache after one of its parts has changed. The cache may be shared
// with copies of the machine for which the old results still hold, so the reset is applied to a
// hard copy and this machine then drops its hold on the shared one.
void bdd_fsm_detach_cache(BddFsm_ptr self) {
  BddFsmCache_ptr fresh = BddFsmCache_hard_copy(self->cache);
  BddFsmCache_reset_not_reusable_fields_after_product(fresh);
  BddFsmCache_destroy(self->cache);
  self->cache = fresh;
}

/* ------------------------------------------------------ creation, fields */

BddFsm_ptr BddFsm_create(BddEnc_ptr enc, bdd_handle init, bdd_handle invar_states, bdd_handle invar_inputs,
                         BddTrans_ptr trans, JusticeList_ptr justice, CompassionList_ptr compassion) {
  BddFsm_ptr self = ALLOC(BddFsm_TAG, 1);
  self->dd = BddEnc_get_dd_manager(enc);
  self->symb_table = BaseEnc_get_symb_table(BASE_ENC(enc));
  self->enc = enc;
  // The three sets are duplicated, so the caller keeps its own references.
  self->init = bdd_dup(init);
  self->state_constraints = bdd_dup(invar_states);
  self->input_constraints = bdd_dup(invar_inputs);
  // The transition relation and the fairness lists are stored without copying, and BddFsm_destroy
  // destroys them: ownership passes to the machine here.
  self->trans = trans;
  self->justice = justice;
  self->compassion = compassion;
  self->cache = BddFsmCache_create(self->dd);
  // A snapshot of the encoding's state variables at build time. drop_late_vars compares it with
  // the current cubes to notice layers that were added later.
  self->built_state_cube = BddEnc_get_state_vars_cube(enc);
  self->built_next_cube = BddEnc_get_next_state_vars_cube(enc);
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(self));
  // An empty set gives a warning and the machine is still built. The sets are tested one at a
  // time, so init x=0 with invariant x=1 passes silently although the two share no state.
  if (bdd_is_false(self->dd, init)) ErrorMgr_warning_fsm_init_empty(errors);
  if (bdd_is_false(self->dd, invar_states)) ErrorMgr_warning_fsm_invar_empty(errors);
  return self;
}

// Releases what BddFsm_create duplicated or took over. The encoding, symbol table and DD manager
// are borrowed and stay alive; the manager must still exist here because the frees go through it.
void BddFsm_destroy(BddFsm_ptr self) {
  bdd_free(self->dd, self->init);
  bdd_free(self->dd, self->state_constraints);
  bdd_free(self->dd, self->input_constraints);
  BddTrans_destroy(self->trans);
  FairnessList_destroy(self->justice);
  FairnessList_destroy(self->compassion);
  BddFsmCache_destroy(self->cache);
  bdd_free(self->dd, self->built_state_cube);
  bdd_free(self->dd, self->built_next_cube);
  FREE(self);
}

// The relation and the fairness lists are copied, while the cache is shared: a result computed
// through one copy is found by the others until a setter or a product detaches it.
BddFsm_ptr BddFsm_copy(const BddFsm_ptr self) {
  BddFsm_ptr c = ALLOC(BddFsm_TAG, 1);
  c->dd = self->dd;
  c->symb_table = self->symb_table;
  c->enc = self->enc;
  c->init = bdd_dup(self->init);
  c->state_constraints = bdd_dup(self->state_constraints);
  c->input_constraints = bdd_dup(self->input_constraints);
  c->trans = BddTrans_copy(self->trans);
  c->justice = FairnessList_copy(self->justice);
  c->compassion = FairnessList_copy(self->compassion);
  c->cache = BddFsmCache_soft_copy(self->cache);
  // The snapshot is taken from the source machine and not from the encoding, because the copied
  // relation is as old as the original one. Fresh cubes would hide layers added in between from
  // drop_late_vars.
  c->built_state_cube = bdd_dup(self->built_state_cube);
  c->built_next_cube = bdd_dup(self->built_next_cube);
  return c;
}

void BddFsm_copy_cache(BddFsm_ptr self, const BddFsm_ptr other, bool keep_family) {
  // The new cache is obtained before the old one is released, so the call also works when both
  // machines already share one cache. With keep_family they share it from now on; otherwise self
  // gets a private copy.
  BddFsmCache_ptr c = keep_family ? BddFsmCache_soft_copy(other->cache) : BddFsmCache_hard_copy(other->cache);
  BddFsmCache_destroy(self->cache);
  self->cache = c;
}

bdd_handle BddFsm_get_init(const BddFsm_ptr self) { return bdd_dup(self->init); }
bdd_handle BddFsm_get_state_constraints(const BddFsm_ptr self) { return bdd_dup(self->state_constraints); }
bdd_handle BddFsm_get_input_constraints(const BddFsm_ptr self) { return bdd_dup(self->input_constraints); }

void BddFsm_set_init(BddFsm_ptr self, bdd_handle init) {
  // Duplicating before the store frees the old value lets a caller pass the handle that the
  // machine already holds.
  store(self->dd, &self->init, bdd_dup(init));
  bdd_fsm_detach_cache(self);
}
void BddFsm_set_state_constraints(BddFsm_ptr self, bdd_handle constraints) {
  store(self->dd, &self->state_constraints, bdd_dup(constraints));
  bdd_fsm_detach_cache(self);
}
void BddFsm_set_input_constraints(BddFsm_ptr self, bdd_handle constraints) {
  store(self->dd, &self->input_constraints, bdd_dup(constraints));
  bdd_fsm_detach_cache(self);
}

// This and the following getters return the machine's own pointers, not copies. The caller must
// not destroy them, and the relation or a list becomes invalid once its setter replaces it.
BddTrans_ptr BddFsm_get_trans(const BddFsm_ptr self) { return self->trans; }
JusticeList_ptr BddFsm_get_justice(const BddFsm_ptr self) { return self->justice; }
CompassionList_ptr BddFsm_get_compassion(const BddFsm_ptr self) { return self->compassion; }
BddEnc_ptr BddFsm_get_bdd_encoding(const BddFsm_ptr self) { return self->enc; }
SymbTable_ptr BddFsm_get_symb_table(const BddFsm_ptr self) { return self->symb_table; }
DDMgr_ptr BddFsm_get_dd_manager(const BddFsm_ptr self) { return self->dd; }

void BddFsm_set_trans(BddFsm_ptr self, BddTrans_ptr trans) {
  // The machine takes ownership of the new relation. The comparison covers a caller that hands
  // back the same object, perhaps after changing it in place: it must not be destroyed, but the
  // cache is detached all the same.
  if (self->trans != trans) BddTrans_destroy(self->trans);
  self->trans = trans;
  bdd_fsm_detach_cache(self);
}
void BddFsm_set_justice(BddFsm_ptr self, JusticeList_ptr justice) {
  if (self->justice != justice) FairnessList_destroy(self->justice);
  self->justice = justice;
  bdd_fsm_detach_cache(self);
}
void BddFsm_set_compassion(BddFsm_ptr self, CompassionList_ptr compassion) {
  if (self->compassion != compassion) FairnessList_destroy(self->compassion);
  self->compassion = compassion;
  bdd_fsm_detach_cache(self);
}

bdd_handle BddFsm_get_monolithic_trans_bdd(BddFsm_ptr self) {
  // Built on first request and kept in the cache, so machines sharing the cache reuse it. The
  // caller gets a separate reference.
  if (self->cache->monolithic_trans == nullptr) {
    self->cache->monolithic_trans = BddTrans_get_monolithic_bdd(self->trans);
  }
  return bdd_dup(self->cache->monolithic_trans);
}

/* ------------------------------------------------------------- images */

// Layers committed to the encoding after the machine was built (the
// determinisation variables of the boolean model, for one) are not in its
// transition relation, whose quantification schedule predates them: an image
// of states that constrain such a variable would keep it, in the wrong
// frame. The image drops them with the encoding's current cube (current
// state variables of a forward image, next ones of a backward image), which
// only differs from the machine's own once such a layer is there.
static bdd_handle drop_late_vars(const BddFsm_ptr self, bdd_handle f, bool next) {
  DDMgr_ptr dd = self->dd;
  Bdd now(dd, next ? BddEnc_get_next_state_vars_cube(self->enc) : BddEnc_get_state_vars_cube(self->enc));
  // Equal sets have the same handle within one manager, so a pointer comparison is enough. Without
  // late layers no quantification is done, and the duplicate gives the caller a reference to own
  // in both cases.
  if ((bdd_handle)now == (next ? self->built_next_cube : self->built_state_cube)) return bdd_dup(f);
  return bdd_forsome(dd, f, now);
}

// Successors over current-state variables, restricted to the state
// constraints; inputs still present.
static bdd_handle forward_image_si(const BddFsm_ptr self, bdd_handle states, bdd_handle constraints) {
  // Every fixpoint of the BDD engines takes an image per step: a pending
  // interrupt ends the command here.
  Cmd_poll_interrupt(env_of(self));
  DDMgr_ptr dd = self->dd;
  // The source states and inputs are restricted before the image is taken, so a step that starts
  // in an illegal state or uses an illegal input adds no successor.
  Bdd x(dd, and3(dd, states, self->state_constraints, self->input_constraints));
  x.reset(bdd_and(dd, x, constraints));
  Bdd y(dd, BddTrans_get_forward_image_state(self->trans, x));
  // Late current-state variables have to go before the next variables are renamed to current ones.
  // Otherwise a leftover source value would be read as a value of the successor.
  y.reset(drop_late_vars(self, y, false));
  Bdd cur(dd, BddEnc_next_state_var_to_state_var(self->enc, y));
  // The state constraints are written over current variables, so they can be applied to successors
  // only after the renaming. With x' = x + 1, the constraint x <= 1 and source {1}, the raw image
  // {2} is cut to the empty set.
  return bdd_and(dd, cur, self->state_constraints);
}

// The constraint c is conjoined with the source side of the step. It limits which state-input
// pairs may fire, not which successors are kept.
bdd_handle BddFsm_get_constrained_forward_image(const BddFsm_ptr self, bdd_handle states, bdd_handle c) {
  Bdd y(self->dd, forward_image_si(self, states, c));
  return quantify_inputs(self, y);
}

bdd_handle BddFsm_get_sins_constrained_forward_image(const BddFsm_ptr self, bdd_handle states, bdd_handle c) {
  return BddFsm_get_constrained_forward_image(self, states, c);
}

bdd_handle BddFsm_get_forward_image(const BddFsm_ptr self, bdd_handle states) {
  // The constant true is the neutral constraint, so the unconstrained image shares the constrained
  // code.
  Bdd one(self->dd, bdd_true(self->dd));
  return BddFsm_get_constrained_forward_image(self, states, one);
}

bdd_handle BddFsm_get_constrained_forward_image_states_inputs(const BddFsm_ptr self, bdd_handle si,
                                                             bdd_handle c) {
  Bdd y(self->dd, forward_image_si(self, si, c));
  // The input constraints are applied once more, now to the inputs paired with the successors, so
  // the resulting pairs respect them and can serve as sources of a further step.
  return bdd_and(self->dd, y, self->input_constraints);
}

bdd_handle BddFsm_get_forward_image_states_inputs(const BddFsm_ptr self, bdd_handle si) {
  Bdd one(self->dd, bdd_true(self->dd));
  return BddFsm_get_constrained_forward_image_states_inputs(self, si, one);
}

bdd_handle BddFsm_get_constrained_backward_image(const BddFsm_ptr self, bdd_handle states, bdd_handle c) {
  Cmd_poll_interrupt(env_of(self));
  DDMgr_ptr dd = self->dd;
  // The target states are restricted while they are still over current variables, the frame in
  // which the constraints are written.
  Bdd s(dd, bdd_and(dd, states, self->state_constraints));
  Bdd x(dd, BddEnc_state_var_to_next_state_var(self->enc, s));
  // c is not renamed to the next frame, so it speaks about the source state and the input of the
  // step, as it does in the forward image.
  x.reset(and3(dd, x, self->input_constraints, c));
  Bdd y(dd, BddTrans_get_backward_image_state(self->trans, x));
  y.reset(drop_late_vars(self, y, true));
  // The earlier restriction covered the targets; this one covers the sources that were found.
  y.reset(bdd_and(dd, y, self->state_constraints));
  return quantify_inputs(self, y);
}

bdd_handle BddFsm_get_backward_image(const BddFsm_ptr self, bdd_handle states) {
  Bdd one(self->dd, bdd_true(self->dd));
  return BddFsm_get_constrained_backward_image(self, states, one);
}

// Returns the state-input pairs with at least one legal successor in states. Inputs are left
// unquantified, since the strong image and the input extraction need to know which input leads
// there.
bdd_handle BddFsm_get_weak_backward_image(const BddFsm_ptr self, bdd_handle states) {
  Cmd_poll_interrupt(env_of(self));
  DDMgr_ptr dd = self->dd;
  Bdd s(dd, bdd_and(dd, states, self->state_constraints));
  Bdd x(dd, BddEnc_state_var_to_next_state_var(self->enc, s));
  x.reset(bdd_and(dd, x, self->input_constraints));
  Bdd y(dd, BddTrans_get_backward_image_state_input(self->trans, x));
  y.reset(drop_late_vars(self, y, true));
  return bdd_and(dd, y, self->state_constraints);
}

static bdd_handle legal_state_input(const BddFsm_ptr self) {
  // The pairs with at least one legal successor, computed once per cache. The result is the
  // cache's own handle without an extra reference, so callers must not free it.
  if (self->cache->legal_state_input == nullptr) {
    Bdd one(self->dd, bdd_true(self->dd));
    self->cache->legal_state_input = BddFsm_get_weak_backward_image(self, one);
  }
  return self->cache->legal_state_input;
}

// Pairs whose successors all lie in states, found by complement: the weak image of the outside
// gives the pairs that can escape, and these are removed. A pair with successors {1, 2} is
// rejected for states {1}, since 2 lies outside.
bdd_handle BddFsm_get_strong_backward_image(const BddFsm_ptr self, bdd_handle states) {
  DDMgr_ptr dd = self->dd;
  Bdd ns(dd, bdd_not(dd, states));
  Bdd w(dd, BddFsm_get_weak_backward_image(self, ns));
  Bdd nw(dd, bdd_not(dd, w));
  // Pairs without a legal successor cannot escape either and would pass the complement; the
  // intersection removes them.
  return bdd_and(dd, nw, legal_state_input(self));
}

bdd_handle BddFsm_get_k_backward_image(const BddFsm_ptr self, bdd_handle states, int k) {
  DDMgr_ptr dd = self->dd;
  Bdd s(dd, bdd_and(dd, states, self->state_constraints));
  Bdd m(dd, BddEnc_apply_state_frozen_vars_mask_bdd(self->enc, s));
  Bdd x(dd, BddEnc_state_var_to_next_state_var(self->enc, m));
  Bdd y(dd, BddTrans_get_k_backward_image_state_input(self->trans, x, k));
  // The inputs stay in the result, which is a set of state-input pairs like that of the weak
  // image.
  return and3(dd, y, self->input_constraints, self->state_constraints);
}

bdd_handle BddFsm_states_inputs_to_states(const BddFsm_ptr self, bdd_handle si) {
  return quantify_inputs(self, si);
}

// Projects the pairs onto their inputs by quantifying the state and frozen variables.
bdd_handle BddFsm_states_inputs_to_inputs(const BddFsm_ptr self, bdd_handle si) {
  Bdd cube(self->dd, BddEnc_get_state_frozen_vars_cube(self->enc));
  return bdd_forsome(self->dd, si, cube);
}

// Inputs that can lead from some state of cur to some state of next. An input qualifies if it
// works for one state of cur; it need not work for the others.
bdd_handle BddFsm_states_to_states_get_inputs(const BddFsm_ptr self, bdd_handle cur, bdd_handle next) {
  DDMgr_ptr dd = self->dd;
  Bdd w(dd, BddFsm_get_weak_backward_image(self, next));
  Bdd x(dd, bdd_and(dd, w, cur));
  Bdd sf(dd, BddEnc_get_state_frozen_vars_cube(self->enc));
  Bdd nx(dd, BddEnc_get_next_state_vars_cube(self->enc));
  Bdd st(dd, BddEnc_get_state_vars_cube(self->enc));
  x.reset(bdd_forsome(dd, x, sf));
  x.reset(bdd_forsome(dd, x, nx));
  return bdd_forsome(dd, x, st);
}

bdd_handle BddFsm_get_not_successor_states(BddFsm_ptr self) {
  DDMgr_ptr dd = self->dd;
  // The states with a legal successor are the backward image of true. Their complement also
  // contains states that break the constraints, so it is intersected with the state constraints
  // before being cached.
  if (self->cache->not_successor_states == nullptr) {
    Bdd one(dd, bdd_true(dd));
    Bdd pre(dd, BddFsm_get_backward_image(self, one));
    Bdd npre(dd, bdd_not(dd, pre));
    self->cache->not_successor_states = bdd_and(dd, npre, self->state_constraints);
  }
  return bdd_dup(self->cache->not_successor_states);
}

// Looks at the constrained states whether reachable or not. An unreachable dead end makes the
// machine non-total, while BddFsm_is_deadlock_free can still hold.
bool BddFsm_is_total(BddFsm_ptr self) {
  Bdd ns(self->dd, BddFsm_get_not_successor_states(self));
  return bdd_is_false(self->dd, ns);
}

bdd_handle BddFsm_get_deadlock_states(BddFsm_ptr self) {
  DDMgr_ptr dd = self->dd;
  if (self->cache->deadlock_states == nullptr) {
    Bdd ns(dd, BddFsm_get_not_successor_states(self));
    // May run the whole reachability fixpoint when no reachable set is cached yet, so the first
    // call can be expensive.
    Bdd r(dd, BddFsm_get_reachable_states(self));
    self->cache->deadlock_states = bdd_and(dd, ns, r);
  }
  return bdd_dup(self->cache->deadlock_states);
}

bool BddFsm_is_deadlock_free(BddFsm_ptr self) {
  Bdd d(self->dd, BddFsm_get_deadlock_states(self));
  return bdd_is_false(self->dd, d);
}

// Sums the successor counts of the separate state-input pairs. One pair with two successors and
// another with one give 3, even if they share a target. It takes one image per pair, so the cost
// grows with the number of pairs.
double BddFsm_count_transitions(const BddFsm_ptr self, bdd_handle si) {
  DDMgr_ptr dd = self->dd;
  Bdd m(dd, BddEnc_apply_state_frozen_vars_mask_bdd(self->enc, si));
  const double n = BddEnc_count_states_inputs_of_bdd(self->enc, m);
  const auto count = (size_t)n;
  std::vector<bdd_handle> terms(count, nullptr);
  double sum = 0;
  // A nonzero result from the picker skips the loop and the count stays 0.
  if (count > 0 && !BddEnc_pick_all_terms_states_inputs(self->enc, m, terms.data(), (int)count)) {
    Bdd one(dd, bdd_true(dd));
    for (bdd_handle t : terms) {
      // The pair is passed as the constraint with true as the state set, because it fixes both the
      // source state and the input.
      Bdd img(dd, BddFsm_get_constrained_forward_image(self, one, t));
      Bdd legal(dd, BddEnc_apply_state_frozen_vars_mask_bdd(self->enc, img));
      sum += BddEnc_count_states_of_bdd(self->enc, legal);
    }
  }
  // Runs whether or not the picking succeeded. The entries start as null, so slots that were not
  // filled are skipped.
  for (bdd_handle t : terms) {
    if (t != nullptr) bdd_free(dd, t);
  }
  return sum;
}

/* ------------------------------------------------ reachable, distances */

bdd_handle BddFsm_get_reachable_states(BddFsm_ptr self) {
  BddFsmCache_ptr c = self->cache;
  // An explicitly stored reachable set takes precedence over the layers and triggers no
  // computation.
  if (c->reachable.reachable_states != nullptr) return bdd_dup(c->reachable.reachable_states);
  if (!c->reachable.computed) BddFsm_expand_cached_reachable_states(self, -1, -1);
  c = self->cache;
  // No layers means that no initial state satisfies the constraints. The test also keeps the index
  // below from becoming -1.
  if (c->reachable.diameter < 1) return bdd_false(self->dd);
  // Layers are cumulative, so the last one is the whole reachable set.
  return bdd_dup(c->reachable.layers[c->reachable.diameter - 1]);
}

// Breadth-first onion rings from init & invar. The frontier F holds the
// states first reached in the last step; the loop stops when it is empty
// (fixpoint), when the step budget k is spent or the CPU time runs out, and
// a later call resumes from the stored layers.
bool BddFsm_expand_cached_reachable_states(BddFsm_ptr self, int k, int max_seconds) {
  // Layer i holds the states reachable in at most i steps. The cache's layers are replaced after
  // the loop, so until then it keeps those of the previous call. The result is true when the
  // fixpoint has been reached.
  DDMgr_ptr dd = self->dd;
  BddFsmCache_ptr c = self->cache;
  OptsHandler_ptr opts = OptsHandler_of(env_of(self));
  Logger_ptr log = Logger_of(env_of(self));
  const long t0 = cpu_millis();
  std::vector<bdd_handle> layers;
  Bdd r(dd, nullptr), f(dd, nullptr);
  if (c->reachable.diameter < 1) {
    r.reset(bdd_and(dd, self->init, self->state_constraints));
    f.reset(bdd_dup(r));
    // With no legal initial state nothing is pushed and the loop does not run. The cache then ends
    // with zero layers and computed set.
    if (!bdd_is_false(dd, r)) layers.push_back(bdd_dup(r));
  } else {
    if (c->reachable.computed) return true;
    const int n = c->reachable.diameter;
    // The working list needs its own references because the cache's are freed before the new array
    // is stored.
    for (int i = 0; i < n; ++i) layers.push_back(bdd_dup(c->reachable.layers[i]));
    r.reset(bdd_dup(layers[n - 1]));
    if (n == 1) {
      f.reset(bdd_dup(r));
    } else {
      Bdd prev(dd, bdd_not(dd, layers[n - 2]));
      // The frontier is not stored, so it is rebuilt as the last layer minus the one before: from
      // {0} and {0, 1} it is {1}. A single layer is its own frontier.
      f.reset(bdd_and(dd, r, prev));
    }
  }
  Logger_vlog(log, opts, 2, "\ncomputing reachable state space\n");
  // A negative k means no step limit, and k = 0 stores just the initial layer on a fresh start.
  // The time is checked between steps, so one long image can run past the limit.
  while (!bdd_is_false(dd, f) && k != 0 &&
         (max_seconds == -1 || cpu_millis() - t0 < (long)max_seconds * 1000)) {
    if (k > 0) --k;
    Bdd rold(dd, bdd_dup(r));
    if (opt_verbose_level_gt(opts, 2)) {
      // Counting states and measuring sizes takes work, so it is done only at this verbosity.
      Logger_log(log, "  iteration %d: BDD size = %d, frontier size = %d, states = %g\n", (int)layers.size(),
                 bdd_size(dd, r), bdd_size(dd, f), BddEnc_count_states_of_bdd(self->enc, r));
    }
    // Expanding the frontier is enough, since successors of older states are already in r. For
    // 0->1->2 with a loop on 2, the layers become {0}, {0,1}, {0,1,2}; the image of {2} then adds
    // nothing, the repeated layer is dropped, and the diameter is 3.
    Bdd img(dd, BddFsm_get_forward_image(self, f));
    r.reset(bdd_or(dd, r, img));
    if (opt_verbose_level_gt(opts, 2)) Logger_log(log, "  forward step done, size = %d\n", bdd_size(dd, r));
    Bdd nold(dd, bdd_not(dd, rold));
    f.reset(bdd_and(dd, r, nold));
    if (opt_verbose_level_gt(opts, 2)) Logger_log(log, "  new frontier computed, size = %d\n", bdd_size(dd, f));
    layers.push_back(bdd_dup(r));
  }
  // At the fixpoint the last layer repeats the one before it (or, resumed
  // from a single empty layer, adds nothing): it is dropped.
  const bool fixpoint = bdd_is_false(dd, f);
  if (fixpoint && !layers.empty()) {
    bdd_free(dd, layers.back());
    layers.pop_back();
  }
  // The working list replaces the cache's layers.
  if (c->reachable.layers != nullptr) {
    // The diameter still holds the old layer count here, so it must not be updated before this
    // loop.
    for (int i = 0; i < c->reachable.diameter; ++i) bdd_free(dd, c->reachable.layers[i]);
    FREE(c->reachable.layers);
  }
  c->reachable.layers = layers.empty() ? nullptr : ALLOC(bdd_handle, layers.size());
  // The references move from the working list to the cache and are not released here.
  for (size_t i = 0; i < layers.size(); ++i) c->reachable.layers[i] = layers[i];
  c->reachable.diameter = (int)layers.size();
  // Left false when a budget ran out, which lets a later call resume from these layers.
  c->reachable.computed = fixpoint;
  Logger_vlog(log, opts, 2, "done\n");
  return fixpoint;
}

bool BddFsm_compute_reachable(BddFsm_ptr self, int k, int t, int* diameter) {
  // The return value can be ignored because the same flag is read back from the cache. The
  // reported diameter is the number of layers so far, even when the search is incomplete.
  BddFsm_expand_cached_reachable_states(self, k, t);
  *diameter = self->cache->reachable.diameter;
  return self->cache->reachable.computed;
}

bool BddFsm_get_cached_reachable_states(const BddFsm_ptr self, bdd_handle** layers, int* size) {
  *layers = self->cache->reachable.layers;
  *size = self->cache->reachable.diameter;
  // When false, the layers are those found so far, and the next expansion frees this array, so the
  // pointer must not be kept across it.
  return self->cache->reachable.computed;
}

void BddFsm_update_cached_reachable_states(BddFsm_ptr self, node_ptr layers, int size, bool completed) {
  BddFsmCache_set_reachables(self->cache, layers, size, completed);
}

void BddFsm_set_reachable_states(BddFsm_ptr self, bdd_handle reachable) {
  BddFsmCache_set_reachable_states(self->cache, reachable);
}

bool BddFsm_has_cached_reachable_states(const BddFsm_ptr self) {
  // Tells about the explicitly stored set alone. Layers may be complete while this is false;
  // BddFsm_reachable_states_computed reports on them.
  return self->cache->reachable.reachable_states != nullptr;
}

bool BddFsm_reachable_states_computed(const BddFsm_ptr self) { return self->cache->reachable.computed; }

void BddFsm_copy_reachable_states(BddFsm_ptr self, BddFsm_ptr other, bool keep_family, bool force) {
  // Forcing completes the search in the source machine first, which also fills the source's cache.
  if (force && !other->cache->reachable.computed) BddFsm_expand_cached_reachable_states(other, -1, -1);
  // Without keep_family, other machines sharing this cache must not receive the copied states, so
  // self first moves to a private copy. A cache with a single holder needs none.
  if (!keep_family && self->cache->ref_count > 1) {
    BddFsmCache_ptr priv = BddFsmCache_hard_copy(self->cache);
    BddFsmCache_destroy(self->cache);
    self->cache = priv;
  }
  BddFsmCache_copy_reachables(self->cache, other->cache);
}

static void ensure_layers(BddFsm_ptr self) {
  // Distance queries need the complete list of layers. A partial list is extended from where it
  // stopped.
  if (!self->cache->reachable.computed) BddFsm_expand_cached_reachable_states(self, -1, -1);
}

bdd_handle BddFsm_get_reachable_states_at_distance(BddFsm_ptr self, int distance) {
  DDMgr_ptr dd = self->dd;
  ensure_layers(self);
  BddFsmCache_ptr c = self->cache;
  // A distance beyond the last layer, or a negative one, yields the empty set.
  if (distance < 0 || distance >= c->reachable.diameter) return bdd_false(dd);
  if (distance == 0) return bdd_dup(c->reachable.layers[0]);
  // Subtracting the previous cumulative layer leaves the states first reached at this distance:
  // with {0}, {0,1}, {0,1,2}, distance 2 gives {2}.
  Bdd prev(dd, bdd_not(dd, c->reachable.layers[distance - 1]));
  return bdd_and(dd, c->reachable.layers[distance], prev);
}

static int distance_scan(BddFsm_ptr self, bdd_handle states, bool minimum) {
  DDMgr_ptr dd = self->dd;
  ensure_layers(self);
  // States outside the constraints are dropped first, so they cannot prevent a match.
  Bdd s(dd, bdd_and(dd, states, self->state_constraints));
  const int n = self->cache->reachable.diameter;
  for (int i = 0; i < n; ++i) {
    Bdd at(dd, BddFsm_get_reachable_states_at_distance(self, i));
    // The minimum asks for a ring that touches the set, the other mode for one ring that contains
    // all of it. With rings {0}, {1}, {2}, the set {1, 2} has minimum distance 1 but no common
    // distance, so the latter gives -1.
    const bool hit = minimum ? bdd_intersected(dd, s, at) != 0 : bdd_entailed(dd, s, at) != 0;
    if (hit) return i;
  }
  return -1;
}

int BddFsm_get_distance_of_states(BddFsm_ptr self, bdd_handle states) { return distance_scan(self, states, false); }
int BddFsm_get_minimum_distance_of_states(BddFsm_ptr self, bdd_handle states) {
  return distance_scan(self, states, true);
}

int BddFsm_get_diameter(BddFsm_ptr self) {
  ensure_layers(self);
  // This is the number of layers, so the greatest distance of a reachable state is one less.
  return self->cache->reachable.diameter;
}

/* ----------------------------------------------------- products */

void BddFsm_apply_synchronous_product_extended(BddFsm_ptr self, const BddFsm_ptr other, bool also_init) {
  // Changes self in place by intersecting its sets with those of other. Both machines must use the
  // same DD manager, since their handles are combined directly.
  DDMgr_ptr dd = self->dd;
  // Without also_init, self keeps its own initial states and those of other are ignored.
  if (also_init) store(dd, &self->init, bdd_and(dd, self->init, other->init));
  store(dd, &self->state_constraints, bdd_and(dd, self->state_constraints, other->state_constraints));
  store(dd, &self->input_constraints, bdd_and(dd, self->input_constraints, other->input_constraints));
  BddTrans_apply_synchronous_product(self->trans, other->trans);
  JusticeList_apply_synchronous_product(self->justice, other->justice);
  CompassionList_apply_synchronous_product(self->compassion, other->compassion);
  // Cached results describe the machine before the product, so the cache is detached once the
  // parts have been combined.
  bdd_fsm_detach_cache(self);
}

void BddFsm_apply_synchronous_product(BddFsm_ptr self, const BddFsm_ptr other) {
  BddFsm_apply_synchronous_product_extended(self, other, true);
}

void BddFsm_apply_synchronous_product_custom_varsets(BddFsm_ptr self, const BddFsm_ptr other) {
  BddFsm_apply_synchronous_product_extended(self, other, true);
}
