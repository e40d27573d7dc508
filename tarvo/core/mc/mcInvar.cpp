// Invariant checking with BDDs: forward reachability, backward search from
// the bad states, or both steered by a heuristic. Reachable layers stay in
// the machine's cache so later checks resume from them. A violation gets a
// shortest-layer counterexample.
#include <vector>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include <strings.h>
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Shape shared by the two decisions that the search loop takes on each turn. A direction heuristic
// answers true for a backward step and false for a forward one; a stopping heuristic answers true
// to go on with BDDs and false to hand over to bounded model checking. bf and f are the backward
// and forward frontiers, b and r the cumulative sets they belong to, and turn counts the steps of
// both directions from 0.
typedef bool (*Heuristic)(DDMgr_ptr dd, OptsHandler_ptr opts, bdd_handle bf, bdd_handle f, bdd_handle r,
                          bdd_handle b, int turn);

// Constant false: each step extends the forward layers. Strategy 0 pairs it with the stopping
// heuristic that lets the BDD search run to its end.
bool forward_heuristic(DDMgr_ptr, OptsHandler_ptr, bdd_handle, bdd_handle, bdd_handle, bdd_handle, int) {
  return false;
}
// Constant true: each step extends the backward layers, so the forward side stays at the initial
// or cached layers.
bool backward_heuristic(DDMgr_ptr, OptsHandler_ptr, bdd_handle, bdd_handle, bdd_handle, bdd_handle, int) {
  return true;
}
// True means "keep going", so the loop never switches to bounded model checking under strategies 0
// to 2.
bool never_stopping_heuristic(DDMgr_ptr, OptsHandler_ptr, bdd_handle, bdd_handle, bdd_handle, bdd_handle, int) {
  return true;
}
// Direction choice for strategies 2 and 3, driven by an option that is read again on each turn.
bool forward_backward_heuristic(DDMgr_ptr dd, OptsHandler_ptr opts, bdd_handle, bdd_handle, bdd_handle r,
                                bdd_handle b, int turn) {
  switch (opt_check_invar_fb_heuristic(opts)) {
    // Strict alternation that begins forward: turns 0, 2, 4 go forward and turns 1, 3, 5 backward.
    case 0: return (turn & 1) != 0;
    // Compares BDD node counts of the cumulative sets, not numbers of states; a large set can have
    // a small BDD.
    case 1: return bdd_size(dd, r) <= bdd_size(dd, b);
    default: UTILS_UNREACHABLE();
  }
}
// Decides how long strategy 3 stays with BDDs. A false answer makes the loop break before it takes
// the step of that turn.
bool stopping_heuristic(DDMgr_ptr dd, OptsHandler_ptr opts, bdd_handle, bdd_handle, bdd_handle r, bdd_handle b,
                        int turn) {
  const int threshold = opt_check_invar_bddbmc_heuristic_threshold(opts);
  switch (opt_check_invar_bddbmc_heuristic(opts)) {
    // With a threshold of 10, turns 0 to 9 run and the switch comes at turn 10; a threshold of 0
    // switches before the first step.
    case 0: return threshold > turn;
    // The budget covers both cumulative sets together, so growth on either side can end the BDD
    // phase.
    case 1: return bdd_size(dd, r) + bdd_size(dd, b) < threshold;
    default: UTILS_UNREACHABLE();
  }
}

// Bundles the machine with the managers that belong to it, so that the helpers need not fetch them
// again. The pointers are borrowed: there is no destructor and nothing here is released. enc and
// dd come from the machine itself, which keeps the BDDs built through them compatible with its
// images.
struct Inv {
  TarvoEnv_ptr env;
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  NodeMgr_ptr nodes;
  OptsHandler_ptr opts;
  Logger_ptr logger;
  Inv(TarvoEnv_ptr e, BddFsm_ptr m)
      : env(e), fsm(m), enc(BddFsm_get_bdd_encoding(m)), dd(BddFsm_get_dd_manager(m)),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(e, ENV_NODE_MGR)), opts(OptsHandler_of(e)), logger(Logger_of(e)) {}
  bool verbose() const { return opt_verbose_level_gt(opts, 1); }

  // Layers are cumulative, index 0 the oldest. The prefix walks back from
  // the forward meeting state s_f through the forward layers (last but one
  // down to the first) to an initial state; the suffix walks on from the
  // backward meeting state s_b through the backward layers to a bad state.
  // Each step picks a state of the image within the layer and an input
  // between the two states. The prefix, then the middle trace (when one is
  // given, its first state is s_f's and its last s_b's), then the suffix are
  // concatenated; the concatenation merges the junction steps, which carry
  // the same state. The middle trace is taken over.
  Trace_ptr compute_and_complete_path(bdd_handle s_f, bdd_handle s_b, const std::vector<bdd_handle>& fl,
                                      const std::vector<bdd_handle>* bl, NodeList_ptr symbols, Trace_ptr* middle) {
    // Stays null when no backward layers are given; the trace then ends at s_f, or at the end of
    // the middle trace.
    node_ptr suffix = nullptr;
    if (bl != nullptr) {
      // The path lists own their BDDs, hence the duplicate: make_trace frees the list while the
      // caller still frees s_b.
      suffix = NodeMgr_cons(nodes, (node_ptr)bdd_dup(s_b), nullptr);
      // Starts at the last layer but one because s_b already stands for the newest. With a single
      // layer the loop does not run and the suffix is just s_b.
      for (int j = (int)bl->size() - 2; j >= 0; --j) {
        bdd_handle cur = (bdd_handle)car(suffix);
        bdd_handle next = BddFsm_get_forward_image(fsm, cur);
        // Restricting the image to layer j brings the path one layer closer to the bad states on
        // each step, so it cannot wander or loop.
        bdd_and_accumulate(dd, &next, (*bl)[j]);
        // Holds off an empty choice. s_b has to lie in the newest backward layer and outside the
        // older ones; such a state was added as a predecessor of the layer before, so it has a
        // successor there.
        if (bdd_is_false(dd, next)) ErrorMgr_internal_error(ErrorMgr_of(env), "Intersection == emptyset");
        bdd_handle t = BddEnc_pick_one_state(enc, next);
        bdd_free(dd, next);
        bdd_handle in = BddFsm_states_to_states_get_inputs(fsm, cur, t);
        bdd_handle i = BddEnc_pick_one_input(enc, in);
        bdd_free(dd, in);
        suffix = NodeMgr_cons(nodes, (node_ptr)t, NodeMgr_cons(nodes, (node_ptr)i, suffix));
      }
      suffix = reverse(suffix);  // built newest first
    }
    // Built from the end to the start, so consing at the front already gives the right order and
    // no reversal is needed. With df + 1 forward and db + 1 backward layers the two halves meet in
    // one state: df = 2 and db = 1 give 3 and 2 states, 4 after the junction is merged.
    node_ptr prefix = NodeMgr_cons(nodes, (node_ptr)bdd_dup(s_f), nullptr);
    for (int j = (int)fl.size() - 2; j >= 0; --j) {
      bdd_handle cur = (bdd_handle)car(prefix);
      bdd_handle prev = BddFsm_get_backward_image(fsm, cur);
      bdd_and_accumulate(dd, &prev, fl[j]);
      // Mirror of the check in the suffix: a state that is new in layer j + 1 was reached from
      // layer j, so it has a predecessor there. A meeting state taken from outside the newest
      // layer could break this, for example an initial state with no predecessor.
      if (bdd_is_false(dd, prev)) ErrorMgr_internal_error(ErrorMgr_of(env), "Intersection == emptyset");
      bdd_handle p = BddEnc_pick_one_state(enc, prev);
      bdd_free(dd, prev);
      // The input is computed for the two concrete states already picked, in the direction of
      // time: from p to cur.
      bdd_handle in = BddFsm_states_to_states_get_inputs(fsm, p, cur);
      bdd_handle i = BddEnc_pick_one_input(enc, in);
      bdd_free(dd, in);
      prefix = NodeMgr_cons(nodes, (node_ptr)p, NodeMgr_cons(nodes, (node_ptr)i, prefix));
    }
    Trace_ptr trace = make_trace(prefix, symbols);
    if (middle != nullptr && *middle != nullptr) Trace_concat(trace, middle);
    if (suffix != nullptr) {
      Trace_ptr tail = make_trace(suffix, symbols);
      Trace_concat(trace, &tail);
    }
    return trace;
  }

  // Turns an alternating state, input, state list into a trace. The list and the BDD references in
  // it are consumed, so the caller must not touch path afterwards.
  Trace_ptr make_trace(node_ptr path, NodeList_ptr symbols) {
    Trace_ptr t = Mc_create_trace_from_bdd_state_input_list(enc, symbols, "AG alpha Counterexample",
                                                            TRACE_TYPE_CNTEXAMPLE, path);
    Mc_free_witness_path(dd, path);
    return t;
  }

  // Copies the layers into the list form that the machine's cache is given. Each BDD is duplicated
  // because the caller still frees its own vector. For layers L0, L1, L2 the list is L2, L1, L0.
  node_ptr to_list(const std::vector<bdd_handle>& layers) {
    node_ptr l = nullptr;
    for (bdd_handle b : layers) l = NodeMgr_cons(nodes, (node_ptr)bdd_dup(b), l);
    return l;  // newest first
  }
};

// Hands the rest of the search to bounded model checking: paths from the
// forward frontier F that avoid the states both searches already explored
// and reach the backward frontier BF.
void switch_to_bmc(Inv& v, Prop_ptr prop, BeFsm_ptr be, const std::vector<bdd_handle>& fl,
                   const std::vector<bdd_handle>& bl, bdd_handle f, bdd_handle bf, int df, int db,
                   NodeList_ptr symbols, Trace_ptr* trace) {
  ErrorMgr_ptr errors = ErrorMgr_of(v.env);
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(v.env, ENV_EXPR_MANAGER);
  const int k = get_bmc_pb_length(v.opts);
  // Nothing is excluded until two steps have been made, and with no step at all there would be no
  // element at size - 2. Since layers are cumulative, this one entry covers all the older ones.
  node_ptr a = df <= 1 ? ExprMgr_false(em) : BddEnc_bdd_to_expr(v.enc, fl[fl.size() - 2]);
  node_ptr z = db <= 1 ? ExprMgr_false(em) : BddEnc_bdd_to_expr(v.enc, bl[bl.size() - 2]);
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(be);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  // Keeping the explored layers out of the invariant loses no counterexample: a path that leaves
  // the older forward layers passes through F, and one that enters the older backward layers
  // passes through BF. The stretch between the last such F state and the next BF state is what
  // remains to be found.
  be_ptr invariant = Be_And(mgr, Be_And(mgr, Be_Not(mgr, Bmc_Conv_Bexp2Be(be_enc, a)), Be_Not(mgr, Bmc_Conv_Bexp2Be(be_enc, z))),
                            BeFsm_get_invar(be));
  // The bounded search starts from the forward frontier instead of the model's initial states; the
  // path back to those is added later from the forward layers.
  be_ptr init = Be_And(mgr, invariant, Bmc_Conv_Bexp2Be(be_enc, BddEnc_bdd_to_expr(v.enc, f)));
  BeFsm_ptr temp = BeFsm_create(be_enc, init, invariant, BeFsm_get_trans(be), BeFsm_get_fairness_list(be));
  bdd_handle nbf = bdd_not(v.dd, bf);
  // The property handed over is "never in BF". A violation therefore ends in a state from which
  // the backward layers lead on to a bad state.
  node_ptr prop_expr = Wff2Nnf(v.env, BddEnc_bdd_to_expr(v.enc, nbf));
  bdd_free(v.dd, nbf);
  const char* alg = get_bmc_invar_alg(v.opts);
  Trace_ptr bmc_trace = nullptr;
  int rc = 0;
  if (alg != nullptr && strcasecmp(alg, "classic") == 0) {
    rc = Bmc_induction_algorithm(v.env, temp, prop_expr, &bmc_trace, symbols);
  } else if (alg != nullptr && strcasecmp(alg, "een-sorensson") == 0) {
    SexpFsm_ptr bool_fsm = (SexpFsm_ptr)Prop_get_bool_sexp_fsm(prop);
    // The property's own boolean machine comes first and the environment's is the fallback;
    // bool_fsm stays null when neither exists.
    if (bool_fsm == nullptr && TarvoEnv_has_value(v.env, ENV_BOOL_FSM)) {
      bool_fsm = (SexpFsm_ptr)TarvoEnv_get_value(v.env, ENV_BOOL_FSM);
    }
    rc = Bmc_een_sorensson_algorithm_without_dump(v.env, temp, bool_fsm, prop_expr, k, false, &bmc_trace);
  } else {
    StreamMgr_ptr streams = StreamMgr_of(v.env);
    StreamMgr_print_error(streams, "'%s' is an invalid algorithm for BDD-BMC approach.\n", alg != nullptr ? alg : "");
    StreamMgr_print_error(streams, "Valid names are '%s' and '%s'.\n", "classic", "een-sorensson");
    // temp is released before the error is raised, because ErrorMgr_rpterr is relied on not to
    // return: control would otherwise reach the second BeFsm_destroy below.
    BeFsm_destroy(temp);
    ErrorMgr_rpterr(errors, "Error in BMC check!");
  }
  BeFsm_destroy(temp);
  switch (rc) {
    case 0:
      Prop_set_status(prop, Prop_True);
      break;
    case 1:
      if (opt_counter_examples(v.opts) && bmc_trace != nullptr) {
        // The end states of the bounded trace are the two meeting states: the first lies in F and
        // the last in BF. They are read back as BDDs so that the layers can extend the trace on
        // both sides.
        bdd_handle first = TraceUtils_fetch_as_bdd(bmc_trace, Trace_first_iter(bmc_trace), TRACE_ITER_SF_VARS, v.enc);
        bdd_handle last = TraceUtils_fetch_as_bdd(bmc_trace, Trace_last_iter(bmc_trace), TRACE_ITER_SF_VARS, v.enc);
        *trace = v.compute_and_complete_path(first, last, fl, &bl, symbols, &bmc_trace);
        for (bdd_handle h : {first, last}) bdd_free(v.dd, h);
      }
      Prop_set_status(prop, Prop_False);
      break;
    case 2:
      if (opt_counter_examples(v.opts) && bmc_trace != nullptr) {
        // The trace of an inconclusive run is kept too, since the result printer shows it as the
        // failed induction. Trace numbers in a property are one above the manager's index, so
        // index 0 becomes 1.
        const int index = TraceMgr_register_trace(TraceMgr_of(v.env), bmc_trace);
        Prop_set_trace(prop, index + 1);
        // The trace manager has the trace now; clearing the pointer keeps the cleanup at the end
        // from destroying it.
        bmc_trace = nullptr;
      }
      Prop_set_status(prop, Prop_Unchecked);
      break;
    case 3:
      if (bmc_trace != nullptr) Trace_destroy(bmc_trace);
      ErrorMgr_rpterr(errors, "Error in BMC check!");
    default:
      if (bmc_trace != nullptr) Trace_destroy(bmc_trace);
      ErrorMgr_rpterr(errors, "Unexpected result in BMC check!");
  }
  // Reached with a trace left over when counterexamples are off, or when the result needed none.
  // After a completed path this relies on Trace_concat having cleared the pointer it was given.
  if (bmc_trace != nullptr) Trace_destroy(bmc_trace);
}

// Grows a forward set from the initial states and a backward set from the bad ones until they meet
// or one frontier runs dry. Between turns b and r are disjoint, fl.size() is df + 1 and bl.size()
// is db + 1. The status goes into prop, and *trace is written only when a counterexample is built.
// A null be rules out the switch to bounded model checking.
void check_invariant_forward_backward_with_break(TarvoEnv_ptr env, BddFsm_ptr fsm, Prop_ptr prop, Heuristic direction,
                                                Heuristic stopping, NodeList_ptr symbols, Trace_ptr* trace,
                                                BeFsm_ptr be) {
  Inv v(env, fsm);
  DDMgr_ptr dd = v.dd;
  const bool cex = opt_counter_examples(v.opts);
  // A macro rather than a lambda: the format stays a literal the compiler
  // checks, and the arguments are not evaluated when verbosity is off.
#define INV_LOG(...)                                   \
  do {                                                 \
    if (v.verbose()) Logger_log(v.logger, __VA_ARGS__); \
  } while (0)
  bdd_handle c = BddFsm_get_state_constraints(fsm);
  bdd_handle init = BddFsm_get_init(fsm);
  // Initial states that break the state constraints are not states of the machine, so they must
  // not start a path.
  bdd_handle ic = bdd_and(dd, init, c);
  bdd_handle* cached;
  int n;
  const bool complete = BddFsm_get_cached_reachable_states(fsm, &cached, &n);
  std::vector<bdd_handle> fl;  // forward layers, oldest first
  bdd_handle r, f;
  int df;
  if (n < 1 || cached == nullptr) {
    n = 0;
    fl.push_back(bdd_dup(ic));
    r = bdd_dup(ic);
    f = bdd_dup(ic);
    INV_LOG("No cached information found.\n");
    INV_LOG("Size of initial forward frontier states: %d bdd nodes\n", bdd_size(dd, f));
    df = 0;
  } else {
    // The cached array belongs to the machine; duplicates let the cleanup treat cached and new
    // layers alike.
    for (int k = 0; k < n; ++k) fl.push_back(bdd_dup(cached[k]));
    r = bdd_dup(cached[n - 1]);
    if (n >= 2) {
      // Only the states new in the last layer still need an image. With n = 3 the frontier is
      // layer 2 minus layer 1, and df becomes 2 because layer 0 takes no step.
      bdd_handle nprev = bdd_not(dd, cached[n - 2]);
      f = bdd_and(dd, cached[n - 1], nprev);
      bdd_free(dd, nprev);
    } else {
      f = bdd_dup(r);
    }
    INV_LOG("Cached information found\n");
    INV_LOG("Size of current forward frontier states: %d bdd nodes\n", bdd_size(dd, f));
    INV_LOG("Cached diameter: %d\n", n);
    df = n - 1;
  }
  node_ptr core = Prop_get_expr_core(prop);
  bdd_handle p = BddEnc_expr_to_bdd(v.enc, core, nullptr);
  bdd_handle b = bdd_not(dd, p);
  bdd_free(dd, p);
  // States outside the constraints are dropped from the bad set; otherwise a violation could be
  // reported in a state that the machine excludes.
  bdd_and_accumulate(dd, &b, c);
  std::vector<bdd_handle> bl{bdd_dup(b)};
  bdd_handle bf = bdd_dup(b);
  INV_LOG("Size of bad states: %d bdd nodes\n", bdd_size(dd, b));
  // Tested before any step is taken, so a bug within the cached layers is found without computing
  // an image.
  bdd_handle x = bdd_and(dd, b, r);
  bool store_layers = true;

  if (bdd_isnot_false(dd, x)) {
    INV_LOG("Bug found in initial state or in cached states\n");
    bdd_handle ib = bdd_and(dd, ic, b);
    if (bdd_isnot_false(dd, ib)) {
      INV_LOG("Bug found in initial state, terminating analysis.\n");
      if (cex) {
        bdd_handle s = BddEnc_pick_one_state(v.enc, ib);
        // One layer and one state: neither walk in the path builder runs, and the trace is that
        // single state. The vector only borrows ic, which is freed at the end of this function.
        const std::vector<bdd_handle> first_layer{ic};
        *trace = v.compute_and_complete_path(s, s, first_layer, nullptr, symbols, nullptr);
        bdd_free(dd, s);
      }
      Prop_set_status(prop, Prop_False);
      if (n == 0) {
        BddFsm_update_cached_reachable_states(fsm, NodeMgr_cons(v.nodes, (node_ptr)bdd_dup(ic), nullptr), 1, false);
      }
    } else {
      INV_LOG("The bug is not in the initial state.\n");
      if (cex) {
        INV_LOG("Starting the binary search to fin the shortest counterexample.\n");
        // The layers are cumulative, so once one meets the bad states all later ones do, and
        // bisection is valid. Layer lo misses the bad states and layer hi meets them: layer 0 was
        // ruled out just above, and layer n - 1 is r.
        int lo = 0, hi = n - 1, k = -1;
        while (k < 0) {
          // Rounding down could return lo forever when the bounds are adjacent, hence hi in that
          // case. mid is at least 1, so mid - 1 is a valid index. With n = 6 and the first bug in
          // layer 3: bounds 0, 5 try 2, which moves lo to 2; bounds 2, 5 try 3, and k = 3.
          const int mid = hi - lo <= 1 ? hi : (lo + hi) / 2;
          if (!bdd_intersected(dd, fl[mid], b)) lo = mid;
          else if (!bdd_intersected(dd, fl[mid - 1], b)) k = mid;
          else hi = mid;
        }
        INV_LOG("Found that state %d is safe and state %d is buggy.\n", k - 1, k);
        // Keeps layers 0 to k, with k the first that meets the bad states. The state picked from
        // it is new in that layer, as the walk back requires, and the trace has k + 1 states.
        std::vector<bdd_handle> kept(fl.begin(), fl.begin() + k + 1);
        bdd_handle lb = bdd_and(dd, fl[k], b);
        bdd_handle s = BddEnc_pick_one_state(v.enc, lb);
        bdd_free(dd, lb);
        *trace = v.compute_and_complete_path(s, s, kept, nullptr, symbols, nullptr);
        bdd_free(dd, s);
      }
      Prop_set_status(prop, Prop_False);
    }
    bdd_free(dd, ib);
    store_layers = false;
  } else if (complete) {
    INV_LOG("Cached analysis is complete, and there is no intersection with buggy states.\n");
    Prop_set_status(prop, Prop_True);
    store_layers = false;
  } else {
    INV_LOG("Starting forward-backward reachability analysis.\n");
    int turn = 0, db = 0;
    bool switched = false;
    // An empty bf means that no further state can lead to a bad one, an empty f that no further
    // state is reachable; either proves the invariant if the sets have not met. With no bad states
    // at all, bf starts empty and the loop is skipped.
    while (bdd_isnot_false(dd, bf) && bdd_isnot_false(dd, f) && bdd_is_false(dd, x)) {
      INV_LOG("Begin of turn %d.\n", turn);
      // Without a machine for the bounded model checker to take over, the
      // search goes on with BDDs when the stopping heuristic would switch.
      if (be != nullptr && !stopping(dd, v.opts, bf, f, r, b, turn)) {
        switched = true;
        break;
      }
      if (direction(dd, v.opts, bf, f, r, b, turn)) {
        // The image of the frontier alone is enough, since the predecessors of the older states
        // are already in b. The call consumes the image and updates b and bf together.
        mc_grow_with_frontier(dd, &b, &bf, BddFsm_get_backward_image(fsm, bf));
        bl.push_back(bdd_dup(b));
        bdd_free(dd, x);
        // b has grown, so it is compared with all of r. A state found here is new in b and also
        // lies in the newest forward layer: had it been in an older one, its successor in the old
        // b would be in r, and the search would have ended earlier.
        x = bdd_and(dd, b, r);
        ++db;
        INV_LOG("Performed backward step.\n");
        INV_LOG("New bug diameter: %d.\n", db);
        INV_LOG("New bug frontier size: %d.\n", bdd_size(dd, bf));
      } else {
        mc_grow_with_frontier(dd, &r, &f, BddFsm_get_forward_image(fsm, f));
        fl.push_back(bdd_dup(r));
        bdd_free(dd, x);
        // The new frontier is enough here: x was empty on entering the turn, so the older part of
        // r is known to miss b.
        x = bdd_and(dd, b, f);
        ++df;
        INV_LOG("Performed forward step.\n");
        INV_LOG("New diameter: %d.\n", df);
        INV_LOG("New frontier size: %d.\n", bdd_size(dd, f));
      }
      ++turn;
    }
    if (switched) {
      // Status and trace are settled inside the call, so the code below the loop that judges x is
      // bypassed.
      switch_to_bmc(v, prop, be, fl, bl, f, bf, df, db, symbols, trace);
      if (df > n) BddFsm_update_cached_reachable_states(fsm, v.to_list(fl), df + 1, false);
    } else {
      // x decides, not the frontiers: the loop may end with the sets meeting, and only when they
      // do not is an empty frontier a proof.
      if (bdd_isnot_false(dd, x)) {
        Prop_set_status(prop, Prop_False);
        if (cex) {
          bdd_handle s = BddEnc_pick_one_state(v.enc, x);
          *trace = v.compute_and_complete_path(s, s, fl, &bl, symbols, nullptr);
          bdd_free(dd, s);
        }
      } else {
        Prop_set_status(prop, Prop_True);
      }
      if (df > n) {
        // The last argument marks the layers as complete, which is true only when the forward
        // frontier is empty. A search ended by the backward side or by a bug stores a partial list
        // that a later check can resume.
        BddFsm_update_cached_reachable_states(fsm, v.to_list(fl), df + 1, bdd_is_false(dd, f));
      }
    }
  }
  (void)store_layers;
  for (bdd_handle h : fl) bdd_free(dd, h);
  for (bdd_handle h : bl) bdd_free(dd, h);
  for (bdd_handle h : {c, init, ic, r, f, b, bf, x}) bdd_free(dd, h);
#undef INV_LOG
}

// Reports from the property alone: its status and its trace number, which must both be set before
// the call. Trace numbers start at 1, so a smaller one means that there is no trace to show.
void print_result(TarvoEnv_ptr env, Prop_ptr prop) {
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  const PropPrintFormat fmt = (PropPrintFormat)get_prop_print_method(OptsHandler_of(env));
  const bool cex = opt_counter_examples(OptsHandler_of(env));
  const int number = Prop_get_trace(prop);
  auto show = [&] {
    OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
    TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, -1, number - 1);
  };
  switch (Prop_get_status(prop)) {
    case Prop_False:
      OStream_printf(out, "-- ");
      print_invar(out, prop, fmt);
      OStream_printf(out, " is false\n");
      if (cex) {
        // A false property can come without a trace: the direct check on reachable states given
        // without layers sets only the status.
        if (number >= 1) show();
        else OStream_printf(out, "-- Cannot build counter-example. Layers informations are not available\n");
      }
      break;
    case Prop_True:
      OStream_printf(out, "-- ");
      print_invar(out, prop, fmt);
      OStream_printf(out, " is true\n");
      break;
    case Prop_Unchecked:
      if (number >= 1) {
        OStream_printf(out, "-- cannot prove the ");
        print_invar(out, prop, fmt);
        OStream_printf(out, " is true or false : the induction fails\n");
        if (cex) show();
        break;
      }
      ErrorMgr_rpterr(ErrorMgr_of(env), "Unknown property state!");
    default:
      ErrorMgr_rpterr(ErrorMgr_of(env), "Unknown property state!");
  }
}

}  // namespace

// A property over inputs or next values is checked on the rewritten
// property's machine, which the rewriter builds from the scalar machines
// (the monitors in product with the model). The property's own BDD machine
// may be narrowed on its own, without its scalar machine: a copy of the
// model's machine with a parameter valuation conjoined to INIT. Its initial
// states and its constraints are conjoined to the rewritten machine's, so
// the narrowing holds there too. (Without it, with FROZENVAR p, q; IVAR i;
// next(x) := case p & i & x < 3 : x + 1; q & x > 0 : x - 1; TRUE : x;
// esac and INIT narrowed to !p, the invariant `i -> x < 2` and the LTL
// property G (i -> x < 2) were found false.) The transition relation stays
// the one made from the scalar machines.
void Mc_narrow_like(BddFsm_ptr m, BddFsm_ptr fsm) {
  if (m == fsm) return;
  DDMgr_ptr dd = BddFsm_get_dd_manager(m);
  auto narrow = [&](bdd_handle (*get)(const BddFsm_ptr), void (*set)(BddFsm_ptr, bdd_handle)) {
    bdd_handle mine = get(m);
    bdd_handle given = get(fsm);
    bdd_handle both = bdd_and(dd, mine, given);
    // BDDs are canonical within a manager, so an unchanged handle means that the given set
    // excludes nothing more, and the machine is left alone.
    if (both != mine) set(m, both);
    for (bdd_handle h : {mine, given, both}) bdd_free(dd, h);
  };
  narrow(BddFsm_get_init, BddFsm_set_init);
  narrow(BddFsm_get_state_constraints, BddFsm_set_state_constraints);
  narrow(BddFsm_get_input_constraints, BddFsm_set_input_constraints);
}

void print_invar(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format) {
  OStream_printf(stream, "invariant ");
  Prop_print(prop, stream, format);
}

// Picks between a direct check on given reachable states and the layered search, which runs on the
// rewritten property and copies the outcome back. With out set, the caller receives the
// counterexample and no trace is registered; otherwise it is registered and its number stored in
// prop.
void Mc_CheckInvar_With_Strategy_And_Symbols(TarvoEnv_ptr env, Prop_ptr prop, int strategy, Trace_ptr* out,
                                             bool silent, NodeList_ptr symbols) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 0)) {
    OStream_ptr s = Logger_get_ostream(Logger_of(env));
    OStream_printf(s, "evaluating ");
    print_invar(s, prop, (PropPrintFormat)get_prop_print_method(opts));
    OStream_printf(s, "\n");
  }
  BddFsm_ptr fsm = mc_prop_bdd_fsm(env, prop);
  if (BddFsm_has_cached_reachable_states(fsm) && !BddFsm_reachable_states_computed(fsm)) {
    // Reachable states given from outside without their layers: a direct
    // check, with no counterexample.
    DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
    BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
    bdd_handle r = BddFsm_get_reachable_states(fsm);
    bdd_handle p = BddEnc_expr_to_bdd(enc, Prop_get_expr_core(prop), nullptr);
    bool holds;
    if (Prop_needs_rewriting(BddFsm_get_symb_table(fsm), prop)) {
      bdd_handle np = bdd_not(dd, p);
      // The formula speaks of inputs or next values, so it is judged on transitions: bad holds the
      // states with some transition on which p fails, and the invariant is violated when one of
      // them is reachable.
      bdd_handle bad = BddTrans_get_backward_image_state(BddFsm_get_trans(fsm), np);
      holds = !bdd_intersected(dd, r, bad);
      bdd_free(dd, bad);
      bdd_free(dd, np);
    } else {
      holds = bdd_entailed(dd, r, p);
    }
    bdd_free(dd, p);
    bdd_free(dd, r);
    Prop_set_status(prop, holds ? Prop_True : Prop_False);
  } else {
    Heuristic direction, stopping;
    // Strategies 2 and 3 share the direction choice and differ only in whether the BDD search may
    // be cut short.
    switch (strategy) {
      case 0: direction = forward_heuristic; stopping = never_stopping_heuristic; break;
      case 1: direction = backward_heuristic; stopping = never_stopping_heuristic; break;
      case 2: direction = forward_backward_heuristic; stopping = never_stopping_heuristic; break;
      case 3: direction = forward_backward_heuristic; stopping = stopping_heuristic; break;
      default: UTILS_UNREACHABLE();
    }
    // Bounded model checking may take the search over: the property's BE
    // machine is made first, so that the rewriting below gives the
    // monitors a BE machine too.
    PropFsmKindMask kinds = PROP_FSM_BDD;
    if (strategy == 3 && TarvoEnv_has_value(env, opt_cone_of_influence(opts) ? ENV_BE_ENCODER : ENV_BE_FSM)) {
      if (Prop_compute_ground_be_fsm(env, prop) != nullptr) kinds |= PROP_FSM_BE;
    }
    // Inputs and next states in the formula are replaced by monitor
    // variables that record them one step later.
    Prop_Rewriter_ptr rw = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT,
                                                kinds, BddFsm_get_bdd_encoding(fsm));
    Trace_ptr trace = nullptr;
    try {
      Prop_ptr rewritten = Prop_Rewriter_rewrite(rw);
      BddFsm_ptr m = Prop_get_bdd_fsm(rewritten);
      if (m == nullptr) m = fsm;
      else if (Prop_Rewriter_get_flat_hierarchy(rw) != nullptr) Mc_narrow_like(m, fsm);
      BeFsm_ptr be = nullptr;
      if (strategy == 3) {
        be = Prop_get_be_fsm(rewritten);
        // Only a formula that needs no rewriting may fall back on the property's or the
        // environment's BE machine, as those do not carry the monitor variables. If be stays null,
        // strategy 3 runs to the end with BDDs.
        if (be == nullptr && !Prop_needs_rewriting(BddFsm_get_symb_table(fsm), prop)) {
          be = Prop_get_be_fsm(prop);
          if (be == nullptr && TarvoEnv_has_value(env, ENV_BE_FSM)) be = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
        }
      }
      check_invariant_forward_backward_with_break(env, m, rewritten, direction, stopping, symbols, &trace, be);
      // The result was written to the rewritten property, so it must be carried over before the
      // rewriter is destroyed. The error path keeps the same order and then passes the error on.
      Prop_Rewriter_update_original_property(rw);
    } catch (...) {
      Prop_Rewriter_update_original_property(rw);
      Prop_Rewriter_destroy(rw);
      throw;
    }
    Prop_Rewriter_destroy(rw);
    if (opt_counter_examples(opts) && trace != nullptr) {
      if (out != nullptr) {
        *out = trace;
      } else {
        const int index = TraceMgr_register_trace(TraceMgr_of(env), trace);
        Prop_set_trace(prop, index + 1);
      }
    } else if (trace != nullptr) {
      Trace_destroy(trace);
    }
  }
  if (!silent) print_result(env, prop);
}

void Mc_CheckInvar_With_Strategy(TarvoEnv_ptr env, Prop_ptr prop, int strategy, Trace_ptr* out, bool silent) {
  // Under the cone of influence the property's own machines are built
  // first, so that traces show the variables of its cone.
  if (opt_cone_of_influence(OptsHandler_of(env))) Prop_compute_ground_bdd_fsm(env, prop);
  Mc_CheckInvar_With_Strategy_And_Symbols(env, prop, strategy, out, silent, mc_prop_trace_symbols(env, prop));
}

void Mc_CheckInvar(TarvoEnv_ptr env, Prop_ptr prop) {
  Mc_CheckInvar_With_Strategy(env, prop, opt_check_invar_strategy(OptsHandler_of(env)), nullptr, false);
}

// Checks without printing. With a null out nobody would receive a trace, so counterexamples are
// switched off around the check to spare the work of building one. The return value is 0 whatever
// the verdict; the result is read from the property's status.
int Mc_CheckInvarSilently(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr* out) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  const int strategy = opt_check_invar_strategy(opts);
  if (out != nullptr) {
    Mc_CheckInvar_With_Strategy(env, prop, strategy, out, true);
  } else {
    const bool had = opt_counter_examples(opts);
    unset_counter_examples(opts);
    Mc_CheckInvar_With_Strategy(env, prop, strategy, nullptr, true);
    if (had) set_counter_examples(opts);
  }
  return 0;
}

// Takes a snapshot of the current option values; Mc_check_invar uses it to put them back after a
// run.
void McCheckInvarOpts_init(McCheckInvarOpts* self, TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  self->strategy = opt_check_invar_strategy(opts);
  self->fb_heuristic = opt_check_invar_fb_heuristic(opts);
  self->bddbmc_heuristic = opt_check_invar_bddbmc_heuristic(opts);
  self->bddbmc_threshold = opt_check_invar_bddbmc_heuristic_threshold(opts);
  self->bmc_length = get_bmc_pb_length(opts);
}

// Marks all fields as unset with -1, the value that McCheckInvarOpts_is_valid looks for.
void McCheckInvarOpts_init_invalid(McCheckInvarOpts* self) {
  self->strategy = self->fb_heuristic = self->bddbmc_heuristic = self->bddbmc_threshold = self->bmc_length = -1;
}

// One unset field makes the whole set invalid. Only -1 is recognised; other values are not checked
// against a range.
bool McCheckInvarOpts_is_valid(const McCheckInvarOpts* self) {
  return self->strategy != -1 && self->fb_heuristic != -1 && self->bddbmc_heuristic != -1 &&
         self->bddbmc_threshold != -1 && self->bmc_length != -1;
}

// Runs the check under the given options by writing them into the environment, because the
// verification calls take no options of their own. options is applied as it stands, so it must be
// non-null with all fields filled in. The result tells whether the run went through without an
// error, not whether the invariant holds: a false property still gives 0.
int Mc_check_invar(TarvoEnv_ptr env, Prop_ptr prop, const McCheckInvarOpts* options) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  McCheckInvarOpts saved;
  McCheckInvarOpts_init(&saved, env);
  auto apply = [&](const McCheckInvarOpts* o) {
    set_check_invar_strategy(opts, o->strategy);
    set_check_invar_fb_heuristic(opts, o->fb_heuristic);
    set_check_invar_bddbmc_heuristic(opts, o->bddbmc_heuristic);
    set_check_invar_bddbmc_heuristic_threshold(opts, o->bddbmc_threshold);
    set_bmc_pb_length(opts, o->bmc_length);
  };
  apply(options);
  // The protected call turns an error raised during verification into a false result, so control
  // comes back here and the saved options are restored.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (prop != nullptr) {
      Prop_verify(prop);
    } else {
      // A null prop stands for all invariants of the database. They are taken in the order based
      // on the flat hierarchy only if the option asks for it and the hierarchy exists.
      PropDbAccessor_ptr db = PropDbAccessor_of(env);
      if (opt_use_coi_size_sorting(opts) && TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
        PropDbAccessor_ordered_verify_all_type(db, (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY),
                                               Prop_Invar);
      } else {
        PropDbAccessor_verify_all_type(db, Prop_Invar);
      }
    }
  });
  apply(&saved);
  return ok ? 0 : 1;
}
