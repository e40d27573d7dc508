// Witness paths for CTL formulas: from a start state where the existential
// part of a formula holds, a concrete path of states and inputs showing it.
// While a path is built, some cells hold whole layer sets; a backward pass
// narrows them to single states and inputs before the path is returned.
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Builds a witness path by recursion over the formula. explain_recur rewrites the universal and
// shorthand operators into EX, EU, EG and their bounded forms, evaluates the operands to state
// sets and hands these to the matching explainer. An explainer pushes input and state cells on top
// of the path it is given, so the older cells stay as the tail, and the recursion goes on from the
// new head. A null result means that nothing could be shown, and the given path is then still the
// caller's. The public functions at the end each set up a short-lived object that borrows its
// managers from the machine and the encoding.
struct X {
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  OptsHandler_ptr opts;
  ErrorMgr_ptr errors;
  X(BddFsm_ptr f, BddEnc_ptr e)
      : fsm(f), enc(e), dd(BddEnc_get_dd_manager(e)), env(mc_env_of(f)),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)), opts(OptsHandler_of(env)), errors(ErrorMgr_of(env)) {}

  static bdd_handle head(node_ptr p) { return (bdd_handle)car(p); }
  // Takes over the reference `b` and frees the old head, so a handle obtained earlier from head(p)
  // is dead after this call. A value derived from the old head has to be computed first.
  void set_head(node_ptr p, bdd_handle b) {
    bdd_free(dd, head(p));
    setcar(p, (node_ptr)b);
  }
  // Takes over both references. One step is two cells, the state above the input that leads to it,
  // which is why walks over a path advance by two.
  node_ptr push(node_ptr path, bdd_handle input, bdd_handle state) {
    return NodeMgr_cons(nodes, (node_ptr)state, NodeMgr_cons(nodes, (node_ptr)input, path));
  }
  // Releases the cells (and their BDDs) above `stop`.
  void release_above(node_ptr p, node_ptr stop) {
    while (p != stop && p != nullptr) {
      node_ptr next = cdr(p);
      bdd_free(dd, head(p));
      NodeMgr_free_node(nodes, p);
      p = next;
    }
  }
  // g, conjoined with the fair states when use_fair_states is set.
  bdd_handle fair_target(bdd_handle g) {
    bdd_handle r = bdd_dup(g);
    if (opt_use_fair_states(opts)) {
      bdd_handle f = BddFsm_get_fair_states(fsm);
      bdd_and_accumulate(dd, &r, f);
      bdd_free(dd, f);
    }
    return r;
  }
  // The inputs that can lead from some state of `from` to some state of `to`; with sets on both
  // sides, one of these inputs need not fit every pair of states.
  bdd_handle inputs(bdd_handle from, bdd_handle to) { return BddFsm_states_to_states_get_inputs(fsm, from, to); }
  bdd_handle pick_input(bdd_handle from, bdd_handle to) {
    bdd_handle in = inputs(from, to);
    bdd_handle i = BddEnc_pick_one_input(enc, in);
    bdd_free(dd, in);
    return i;
  }
  // The formula printed is the node last recorded with the error manager, so explain_recur records
  // it right before it calls an explainer.
  void searching() {
    if (!opt_verbose_level_gt(opts, 1)) return;
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                "searching (counter)example for %N\n", ErrorMgr_get_the_node(errors));
  }
  void mc_explain_debug_check_not_empty_state(bdd_handle state, const char* name);

  // Narrows the cells from `top` down to `stop` (two cells per step, the
  // cell `stop` included) into single states and inputs; `extra` (or
  // NULL) is conjoined with each earlier layer.
  void refine(node_ptr top, node_ptr stop, bdd_handle extra, const char* name) {
    // The head of `top` must already be a single state, because each earlier state is picked among
    // the predecessors of the one above it. Take the cells [t, I2, L1, I1, s]: the first round
    // picks p in L1 with a step to t under I2 and replaces I2 by one input from p to t; the second
    // round does the same for p, I1 and s.
    node_ptr l = top;
    while (l != stop) {
      bdd_handle st = head(l);
      node_ptr icell = cdr(l);
      node_ptr pcell = cdr(icell);
      mc_explain_debug_check_not_empty_state(st, name);
      bdd_handle pre = BddFsm_get_constrained_backward_image(fsm, st, (bdd_handle)car(icell));
      bdd_and_accumulate(dd, &pre, head(pcell));
      if (extra != nullptr) bdd_and_accumulate(dd, &pre, extra);
      bdd_handle p = BddEnc_pick_one_state(enc, pre);
      bdd_free(dd, pre);
      // Picked again from the two concrete states: the stored set was computed between whole
      // layers and may hold inputs that do not lead from p to st.
      bdd_handle i = pick_input(p, st);
      set_head(icell, i);
      set_head(pcell, p);
      // The state just fixed is the target of the next round.
      l = pcell;
    }
  }

  node_ptr ex_explain(node_ptr path, bdd_handle f);
  node_ptr eu_explain(node_ptr path, bdd_handle f, bdd_handle g);
  node_ptr eu_si_explain(node_ptr path, bdd_handle f, bdd_handle g_si, bdd_handle restrict_to);
  node_ptr eg_explain(node_ptr path, bdd_handle g);
  node_ptr ebu_explain(node_ptr path, bdd_handle f, bdd_handle g, int inf, int sup);
  node_ptr ebg_explain(node_ptr path, bdd_handle g, int inf, int sup);
  node_ptr prefix(node_ptr path, bdd_handle f, int inf, const char* line, int* counter);
  node_ptr explain_eval(node_ptr path, node_ptr formula, node_ptr context);
  node_ptr explain_and(node_ptr path, node_ptr n, node_ptr context);
  node_ptr explain_recur(node_ptr path, node_ptr formula, node_ptr context);
  bdd_handle eval(node_ptr f, node_ptr ctx) { return eval_ctl_spec(fsm, enc, f, ctx); }
};

void X::mc_explain_debug_check_not_empty_state(bdd_handle state, const char* name) {
  bdd_handle x = bdd_dup(state);
  if (opt_use_reachable_states(opts)) {
    bdd_handle r = BddFsm_get_reachable_states(fsm);
    bdd_and_accumulate(dd, &x, r);
    bdd_free(dd, r);
  }
  const bool empty = bdd_is_false(dd, x);
  bdd_free(dd, x);
  if (!empty) return;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "Error: The following state is not reachable:\n");
  // The state over every variable of the symbol table.
  SymbTable_ptr st = BddFsm_get_symb_table(fsm);
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR);
  NodeList_ptr vars = SymbTable_iter_to_list(st, iter);
  BddEnc_print_bdd_begin(enc, vars, false);
  BddEnc_print_bdd(enc, state, nullptr, StreamMgr_get_error_ostream(streams), nullptr);
  BddEnc_print_bdd_end(enc);
  NodeList_destroy(vars);
  ErrorMgr_internal_error(errors, "%s: state not reachable", name);
}

// Adds one step to a fair successor in `f`, or returns null with the path unchanged when there is
// none. The head is not narrowed here, so it has to be a single state for the new step to be
// concrete.
node_ptr X::ex_explain(node_ptr path, bdd_handle f) {
  if (path == nullptr) return nullptr;
  bdd_handle t = fair_target(f);
  bdd_handle img = BddFsm_get_forward_image(fsm, head(path));
  bdd_and_accumulate(dd, &t, img);
  bdd_free(dd, img);
  node_ptr r = nullptr;
  if (bdd_isnot_false(dd, t)) {
    bdd_handle s = BddEnc_pick_one_state(enc, t);
    r = push(path, pick_input(head(path), s), s);
  }
  bdd_free(dd, t);
  return r;
}

// Searches forward in breadth-first order from the head through states of `f` until a state of `g`
// turns up, so the path found is a shortest one. For a chain s0, s1, s2 with `g` true in s2 alone,
// the first image {s1} is pushed as a layer, the second one {s2} hits the target, and the result
// has two steps.
node_ptr X::eu_explain(node_ptr path, bdd_handle f, bdd_handle g) {
  if (path == nullptr) return nullptr;
  bdd_handle s = head(path);
  bdd_handle gg = fair_target(g);
  searching();
  bdd_handle sg = bdd_and(dd, s, gg);
  // The start already meets the target: no step is added, and the given path comes back with its
  // head narrowed to one such state.
  if (bdd_isnot_false(dd, sg)) {
    set_head(path, BddEnc_pick_one_state(enc, sg));
    bdd_free(dd, sg);
    bdd_free(dd, gg);
    return path;
  }
  bdd_free(dd, sg);
  // `y` collects the states visited so far and `fresh` holds those of the last layer. A start
  // outside `f` leaves both empty, so the loop is skipped and the search fails.
  bdd_handle y = bdd_and(dd, s, f);
  bdd_handle fresh = bdd_dup(y);
  node_ptr top = path;
  bool found = false;
  int it = 0;
  while (bdd_isnot_false(dd, fresh)) {
    if (opt_verbose_level_gt(opts, 1)) {
      Logger_log(Logger_of(env), "eu_explain: iteration %d: states = %g, BDD nodes = %d\n", it,
                 BddEnc_count_states_of_bdd(enc, y), bdd_size(dd, y));
    }
    ++it;
    bdd_handle img = BddFsm_get_forward_image(fsm, fresh);
    bdd_free(dd, fresh);
    fresh = img;
    // Tested before the image is cut down to `f`, since the last state of an until has to satisfy
    // `g` but not `f`.
    if (bdd_intersected(dd, fresh, gg)) {
      found = true;
      break;
    }
    bdd_and_accumulate(dd, &fresh, f);
    // The complement is taken before `y` grows; taken afterwards it would remove the new states as
    // well and end the search too early.
    bdd_handle ny = bdd_not(dd, y);
    bdd_or_accumulate(dd, &y, fresh);
    bdd_and_accumulate(dd, &fresh, ny);
    bdd_free(dd, ny);
    // No new state within `f`: everything reachable has been seen, and the target cannot be
    // reached.
    if (bdd_is_false(dd, fresh)) break;
    top = push(top, inputs(head(top), fresh), bdd_dup(fresh));
  }
  node_ptr result = nullptr;
  if (found) {
    bdd_handle tg = bdd_and(dd, fresh, gg);
    bdd_handle t = BddEnc_pick_one_state(enc, tg);
    bdd_free(dd, tg);
    // The top becomes a single state first, as refine needs, and the layers below are then fixed
    // from it back to the start.
    top = push(top, inputs(head(top), t), t);
    refine(top, path, nullptr, "eu_explain");
    result = top;
  } else {
    release_above(top, path);
  }
  for (bdd_handle x : {fresh, y, gg}) bdd_free(dd, x);
  return result;
}

// Variant of eu_explain whose target is a set of state and input pairs. It first reaches a state
// that has some pair in `g_si`, then takes one step with a matching input, because the path shows
// an input only through the step that uses it. The state after that step is picked within
// `restrict_to`.
node_ptr X::eu_si_explain(node_ptr path, bdd_handle f, bdd_handle g_si, bdd_handle restrict_to) {
  bdd_handle s = BddFsm_states_inputs_to_states(fsm, g_si);
  node_ptr r = eu_explain(path, f, s);
  // Equal handles mean equal sets in a BDD manager. If projecting the inputs away changed nothing,
  // the target does not depend on inputs and reaching the state is enough.
  if (r != nullptr && s != g_si) {
    bdd_handle h = head(r);
    bdd_handle x = bdd_and(dd, h, g_si);
    // The same test for the state reached: if all inputs are allowed there, no further step is
    // needed.
    if (x != h) {
      bdd_handle ins = BddFsm_states_inputs_to_inputs(fsm, x);
      bdd_handle in = BddEnc_pick_one_input(enc, ins);
      bdd_free(dd, ins);
      bdd_handle next = BddFsm_get_constrained_forward_image(fsm, h, in);
      bdd_and_accumulate(dd, &next, restrict_to);
      bdd_handle n = BddEnc_pick_one_state(enc, next);
      bdd_free(dd, next);
      r = push(r, in, n);
    }
    bdd_free(dd, x);
  }
  bdd_free(dd, s);
  return r;
}

// Shows EG g as a lasso: from a start state it visits every justice condition while staying inside
// EG g, then returns to the start state, which so appears twice on the path. If the way back does
// not exist, the start is moved forward and the attempt repeated. Returns null when the head is
// not within EG g.
node_ptr X::eg_explain(node_ptr path, bdd_handle g) {
  if (path == nullptr) return nullptr;
  bdd_handle egsi = eg_si(fsm, g);
  bdd_handle egs = eg(fsm, g);
  if (!bdd_entailed(dd, head(path), egs)) {
    bdd_free(dd, egsi);
    bdd_free(dd, egs);
    return nullptr;
  }
  bdd_handle fair_si = BddFsm_get_fair_states_inputs(fsm);
  JusticeList_ptr justice = BddFsm_get_justice(fsm);
  node_ptr result = nullptr;
  for (;;) {
    // A copy is needed because eu_explain may replace the head and free the BDD stored there.
    bdd_handle start = bdd_dup(head(path));
    bdd_handle est = BddFsm_states_inputs_to_states(fsm, egsi);
    for (FairnessListIterator_ptr it = FairnessList_begin(justice); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      bdd_handle p = JusticeList_get_p(justice, it);
      bdd_handle target = bdd_and(dd, egsi, p);
      bdd_and_accumulate(dd, &target, fair_si);
      // Each visit begins where the previous one ended, so after the loop the path has passed all
      // conditions in list order. Without justice conditions the path is unchanged here.
      path = eu_si_explain(path, est, target, est);
      bdd_free(dd, target);
      bdd_free(dd, p);
    }
    bdd_free(dd, est);
    // Back to start inside EG g closes the lasso.
    bdd_handle back = ex(fsm, start);
    bdd_and_accumulate(dd, &back, egs);
    // Goes to a predecessor of the start, not to the start itself: the start may already be the
    // head, and an until search would then succeed without any step. For a state with a self loop,
    // no step is added here and ex_explain adds the one that closes the loop.
    node_ptr q = eu_explain(path, egs, back);
    bdd_free(dd, back);
    // A failed search gives a null `q`, which ex_explain passes on as null, so both failures are
    // handled below.
    node_ptr closed = ex_explain(q, start);
    bdd_free(dd, start);
    if (closed != nullptr) {
      result = closed;
      break;
    }
    // No way back: drop the attempt and take one more step inside EG g.
    if (q != nullptr) release_above(q, path);
    // A state of EG g has a successor in EG g, so finding none is an internal error and not a
    // failed search.
    node_ptr step = ex_explain(path, egs);
    if (step == nullptr) ErrorMgr_internal_error(errors, "eg_explain: witness_path == Nil");
    path = step;
  }
  for (bdd_handle x : {egsi, egs, fair_si}) bdd_free(dd, x);
  return result;
}

// Pushes `inf` layers C = post(C & f) (f NULL: post(C)) above `path`; NULL
// (with the added cells released) when a layer is empty.
node_ptr X::prefix(node_ptr path, bdd_handle f, int inf, const char* line, int* counter) {
  node_ptr top = path;
  bdd_handle c = bdd_dup(head(path));
  int layers = 0;
  while (layers < inf) {
    if (opt_verbose_level_gt(opts, 1)) {
      Logger_log(Logger_of(env), line, (*counter)++, BddEnc_count_states_of_bdd(enc, c), bdd_size(dd, c));
    }
    bdd_handle e = c;
    // The layer is pushed whole and `f` restricts just the source of the next image. Whoever
    // refines these layers has to conjoin `f` again.
    bdd_handle src = f != nullptr ? bdd_and(dd, c, f) : bdd_dup(c);
    c = BddFsm_get_forward_image(fsm, src);
    bdd_free(dd, src);
    if (bdd_is_false(dd, c)) {
      bdd_free(dd, e);
      bdd_free(dd, c);
      release_above(top, path);
      return nullptr;
    }
    top = push(top, inputs(head(top), c), bdd_dup(c));
    ++layers;
    // The layer repeats itself, so all later ones are equal and are pushed without computing
    // images. If layer 4 equals layer 3 and `inf` is 100, the remaining 96 are copies. `e` is
    // still referenced at this point, which makes comparing the handles valid.
    if (c == e) {
      for (; layers < inf; ++layers) top = push(top, inputs(head(top), c), bdd_dup(c));
    }
    bdd_free(dd, e);
  }
  bdd_free(dd, c);
  return top;
}

// Makes exactly `inf` steps through `f`, then looks for the shortest continuation to `g` and
// accepts it if it fits the rest of the range. On failure the cells added here are released and
// null is returned.
node_ptr X::ebu_explain(node_ptr p0, bdd_handle f, bdd_handle g, int inf, int sup) {
  if (p0 == nullptr) return nullptr;
  searching();
  int counter = 0;
  node_ptr q = p0;
  if (inf > 0) {
    q = prefix(p0, f, inf, "ebu: iteration %d: states = %g, BDD nodes = %d\n", &counter);
    if (q == nullptr) return nullptr;
  }
  node_ptr r = eu_explain(q, f, g);
  if (r == nullptr) {
    release_above(q, p0);
    return nullptr;
  }
  // Counts the steps of the continuation, two cells at a time, from its head back to the end of
  // the prefix.
  int k = 0;
  for (node_ptr l = r; l != q; l = cdr(cdr(l))) {
    if (l == nullptr || cdr(l) == nullptr) ErrorMgr_internal_error(errors, "ebu_explain: cannot get back to witness_path");
    ++k;
  }
  // With the range 2..5 the continuation may take at most 3 steps; with k = 4 there is no witness.
  // As the search finds a shortest path, no other continuation could fit. An empty range makes the
  // difference negative and fails as well.
  if (sup - inf < k) {
    release_above(r, p0);
    return nullptr;
  }
  if (q != p0) {
    set_head(q, BddEnc_pick_one_state(enc, head(q)));
    // `f` is passed along because the layers of the prefix also hold states outside it, and each
    // of the first `inf` states must satisfy it.
    refine(q, p0, f, "ebu_explain");
  }
  return r;
}

// Makes `inf` steps without any condition, then steps through states of `g` up to position `sup`.
// For the range 2..4 the prefix gives positions 1 and 2, the loop adds 3 and 4, and `g` is
// required at 2, 3 and 4.
node_ptr X::ebg_explain(node_ptr p0, bdd_handle g, int inf, int sup) {
  if (p0 == nullptr) return nullptr;
  searching();
  int counter = 0;
  node_ptr q = p0;
  if (inf > 0) {
    q = prefix(p0, nullptr, inf, "ebg: iteration %d: states = %g, BDD nodes = %d\n", &counter);
    if (q == nullptr) return nullptr;
  }
  bdd_handle gg = fair_target(g);
  node_ptr top = q;
  bdd_handle b = bdd_dup(head(q));
  int layers = inf > 0 ? inf : 0;  // the layers of the prefix
  // `layers` counts steps from the start of the path, prefix included, and is therefore compared
  // with `sup` itself and not with the length of the range.
  while (layers < sup) {
    if (opt_verbose_level_gt(opts, 1)) {
      StreamMgr_print_error(StreamMgr_of(env), "ebg: iteration %d: states = %g, BDD nodes = %d\n", counter++,
                            BddEnc_count_states_of_bdd(enc, b), bdd_size(dd, b));
    }
    bdd_handle s = b;
    bdd_handle src = bdd_and(dd, gg, b);
    b = BddFsm_get_forward_image(fsm, src);
    bdd_free(dd, src);
    bdd_and_accumulate(dd, &b, gg);
    if (bdd_is_false(dd, b)) {
      bdd_free(dd, s);
      bdd_free(dd, b);
      bdd_free(dd, gg);
      release_above(top, p0);
      return nullptr;
    }
    top = push(top, inputs(head(top), b), bdd_dup(b));
    ++layers;
    // Same shortcut as in prefix: an unchanged layer stays unchanged for all remaining steps.
    if (b == s) {
      for (; layers < sup; ++layers) top = push(top, inputs(head(top), b), bdd_dup(b));
    }
    bdd_free(dd, s);
  }
  bdd_free(dd, b);
  // Matters when `inf` equals `sup`: the loop has not run then, and the top is still a prefix
  // layer that was not restricted to `g`.
  bdd_handle th = bdd_and(dd, gg, head(top));
  if (bdd_is_false(dd, th)) {
    bdd_free(dd, th);
    bdd_free(dd, gg);
    release_above(top, p0);
    return nullptr;
  }
  set_head(top, BddEnc_pick_one_state(enc, th));
  bdd_free(dd, th);
  // `gg` also restricts the cell `q`, position `inf`, whose layer was built without it. The states
  // before `q` are free, so the second call passes no extra set.
  refine(top, q, gg, "ebg_explain");
  if (q != p0) refine(q, p0, nullptr, "ebg_explain");
  bdd_free(dd, gg);
  return top;
}

node_ptr X::explain_eval(node_ptr path, node_ptr formula, node_ptr context) {
  if (path == nullptr) return nullptr;
  bdd_handle v = eval(formula, context);
  bdd_handle x = bdd_and(dd, head(path), v);
  bdd_free(dd, v);
  if (bdd_is_false(dd, x)) {
    bdd_free(dd, x);
    return nullptr;
  }
  set_head(path, x);
  return path;
}

// Explains each conjunct on a head cell of its own over the shared tail. A path has no branches,
// so at most one extension survives. When an extended path is returned, the cell passed in has
// been released: callers must go on with the result.
node_ptr X::explain_and(node_ptr path, node_ptr n, node_ptr context) {
  node_ptr r = explain_eval(path, n, context);
  if (r == nullptr) return nullptr;
  node_ptr l = NodeMgr_cons(nodes, (node_ptr)bdd_dup(head(r)), cdr(r));
  node_ptr rr = NodeMgr_cons(nodes, (node_ptr)bdd_dup(head(r)), cdr(r));
  node_ptr a = explain_recur(l, car(n), context);
  node_ptr b = explain_recur(rr, cdr(n), context);
  auto drop = [&](node_ptr cell) {
    bdd_free(dd, head(cell));
    NodeMgr_free_node(nodes, cell);
  };
  // A side's own cells down to the shared tail.
  auto release_side = [&](node_ptr res, node_ptr fresh) {
    if (res == nullptr) drop(fresh);
    else release_above(res, cdr(r));
  };
  // An extension returned from one side is built on that side's fresh head,
  // so the given head cell leaves the path and is released here.
  const bool a_same = a == l, b_same = b == rr;
  if (a_same && b_same) {
    release_side(a, l);
    release_side(b, rr);
    return r;
  }
  if (a_same && b != nullptr) {
    release_side(a, l);
    drop(r);
    return b;
  }
  if (b_same && a != nullptr) {
    release_side(b, rr);
    drop(r);
    return a;
  }
  // Both sides needing steps of their own would make the witness a tree; the path follows the
  // right conjunct.
  if (opt_verbose_level_gt(opts, 2)) {
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                "Warning: Witness generation terminated at branch point.\nWarning: Branch due to a "
                "conjunction.\nWarning: %N\n(Considering only extension of the right conjunct)\n",
                n);
  }
  // The left result is released down to the shared tail, which still belongs to the path that is
  // kept.
  release_side(a, l);
  if (b == nullptr) {
    drop(rr);
    return nullptr;
  }
  drop(r);
  return b;
}

// A null path reaches the explainers, which give null for it; the names
// in the formula are still resolved.
node_ptr X::explain_recur(node_ptr path, node_ptr n, node_ptr context) {
  if (n == nullptr) return nullptr;
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  tarvo_yylineno = node_get_lineno(n);
  auto find = [&](int t, node_ptr a, node_ptr b) { return NodeMgr_find_node(nodes, t, a, b); };
  // Continues from the state reached with the operand that holds there. If it adds nothing, the
  // path built so far is the answer.
  auto with_child = [&](node_ptr p, node_ptr child) {
    node_ptr q = explain_recur(p, child, context);
    return q != nullptr ? q : p;
  };
  switch (node_get_type(n)) {
    case CONTEXT: return explain_recur(path, cdr(n), car(n));
    case EX: {
      bdd_handle f = eval(car(n), context);
      ErrorMgr_set_the_node(errors, n);
      node_ptr p = ex_explain(path, f);
      bdd_free(dd, f);
      return p == nullptr ? nullptr : with_child(p, car(n));
    }
    case EU: {
      bdd_handle f = eval(car(n), context), g = eval(cdr(n), context);
      ErrorMgr_set_the_node(errors, n);
      node_ptr p = eu_explain(path, f, g);
      bdd_free(dd, f);
      bdd_free(dd, g);
      // Only the last state is known to satisfy the second operand, so the explanation continues
      // with that one.
      return p == nullptr ? nullptr : with_child(p, cdr(n));
    }
    case EBU: {
      bdd_handle f = eval(car(car(n)), context), g = eval(cdr(car(n)), context);
      const int inf = BddEnc_eval_num(enc, car(cdr(n)), context), sup = BddEnc_eval_num(enc, cdr(cdr(n)), context);
      ErrorMgr_set_the_node(errors, n);
      node_ptr p = ebu_explain(path, f, g, inf, sup);
      bdd_free(dd, f);
      bdd_free(dd, g);
      return p == nullptr ? nullptr : with_child(p, cdr(car(n)));
    }
    case EG: {
      bdd_handle g = eval(car(n), context);
      ErrorMgr_set_the_node(errors, n);
      node_ptr p = eg_explain(path, g);
      bdd_free(dd, g);
      // The operand is not explained further: the path ends on the repeated state of the lasso,
      // and more steps would follow the loop.
      return p;
    }
    case EBG: {
      bdd_handle g = eval(car(n), context);
      const int inf = BddEnc_eval_num(enc, car(cdr(n)), context), sup = BddEnc_eval_num(enc, cdr(cdr(n)), context);
      ErrorMgr_set_the_node(errors, n);
      node_ptr p = ebg_explain(path, g, inf, sup);
      bdd_free(dd, g);
      return p;
    }
    case AND: return explain_and(path, n, context);
    case IMPLIES:
    case IFF:
    case OR:
    case NOT: {
      // The first side with something to show is used. For NOT the second call gets the null cdr
      // and returns null at once.
      node_ptr q = explain_recur(path, car(n), context);
      if (q != nullptr) return q;
      return explain_recur(path, cdr(n), context);
    }
    // AX p becomes !EX !p, and the NOT case above then explains EX !p: a successor violating p is
    // what shows that AX p fails. AF, AG, ABF and ABG work the same way.
    case AX: return explain_recur(path, ExprMgr_not(em, find(EX, ExprMgr_not(em, car(n)), nullptr)), context);
    case EF: return explain_recur(path, find(EU, ExprMgr_true(em), car(n)), context);
    case AF: return explain_recur(path, ExprMgr_not(em, find(EG, ExprMgr_not(em, car(n)), nullptr)), context);
    case AG: return explain_recur(path, ExprMgr_not(em, find(EU, ExprMgr_true(em), ExprMgr_not(em, car(n)))), context);
    // A[f U g] fails if a state with neither f nor g is reached before g has held, or if g stays
    // false forever. The two parts are joined by an OR, so the finite path is tried before the
    // lasso.
    case AU: {
      node_ptr f = car(n), g = cdr(n);
      node_ptr ng = ExprMgr_not(em, g);
      node_ptr e1 = find(EU, ng, ExprMgr_and(em, ExprMgr_not(em, f), ng));
      return explain_recur(path, ExprMgr_not(em, ExprMgr_or(em, e1, find(EG, ng, nullptr))), context);
    }
    // The EU node only serves as the pair of operands that the EBU case takes apart; it is not
    // evaluated as an until.
    case EBF: return explain_recur(path, find(EBU, find(EU, ExprMgr_true(em), car(n)), cdr(n)), context);
    case ABF: return explain_recur(path, ExprMgr_not(em, find(EBG, ExprMgr_not(em, car(n)), cdr(n))), context);
    case ABG: return explain_recur(path, ExprMgr_not(em, find(EBF, ExprMgr_not(em, car(n)), cdr(n))), context);
    // Negates the two ways to violate the bounded until over m..k: f fails at one of the steps
    // 0..m-1, or from step m on g stays false for k-m steps or until f fails too. For 2..5 these
    // are steps 0..1 and a window of 0..3 counted from step 2.
    case ABU: {
      node_ptr f = car(car(n)), g = cdr(car(n));
      node_ptr m = car(cdr(n)), k = cdr(cdr(n));
      node_ptr zero = ExprMgr_number(em, 0);
      node_ptr nf = ExprMgr_not(em, f), ng = ExprMgr_not(em, g);
      node_ptr span = ExprMgr_minus(em, k, m);
      node_ptr inner = ExprMgr_or(em, find(EBG, ng, find(TWODOTS, zero, span)),
                                  find(EBU, find(EU, ng, ExprMgr_and(em, nf, ng)), find(TWODOTS, zero, span)));
      node_ptr whole = ExprMgr_or(em, find(EBF, nf, find(TWODOTS, zero, ExprMgr_minus(em, m, ExprMgr_number(em, 1)))),
                                  find(EBG, inner, find(TWODOTS, m, m)));
      return explain_recur(path, ExprMgr_not(em, whole), context);
    }
    case ATOM:
    case DOT:
    case ARRAY: {
      SymbTable_ptr st = BddFsm_get_symb_table(fsm);
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, n, context);
      node_ptr name = ResolveSymbol_get_resolved_name(rs);
      if (ResolveSymbol_is_ambiguous(rs)) {
        char* msg = ResolveSymbol_get_error_message(rs, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER));
        // The text is copied and the buffer freed before the error is raised, so raising it cannot
        // lose the buffer.
        std::string text = msg != nullptr ? msg : "";
        free(msg);
        ErrorMgr_rpterr(errors, "%s", text.c_str());
      }
      if (ResolveSymbol_is_parameter(rs)) {
        return explain_recur(path, SymbTable_get_flatten_actual_parameter(st, name), context);
      }
      if (ResolveSymbol_is_define(rs)) {
        // The body is read in the context where the define was declared, not in that of its use.
        return explain_recur(path, SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name));
      }
      // A name that is defined but neither a parameter nor a define has no formula behind it,
      // hence nothing to show.
      if (ResolveSymbol_is_defined(rs)) return nullptr;
      // Flattening has applied the context already, so the result is explained with a null one.
      if (node_get_type(n) == ARRAY) return explain_recur(path, Compile_FlattenSexp(st, n, context), nullptr);
      ErrorMgr_error_undefined(errors, n);
    }
    default: return nullptr;
  }
}

}  // namespace

// On success the result replaces `path`, whose head cell may have been altered or released; on
// null `path` is still valid and must be freed by the caller.
node_ptr explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, node_ptr formula, node_ptr context) {
  X x(fsm, enc);
  return x.explain_recur(path, formula, context);
}
node_ptr ex_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f) {
  X x(fsm, enc);
  return x.ex_explain(path, f);
}
node_ptr eu_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f, bdd_handle g) {
  X x(fsm, enc);
  return x.eu_explain(path, f, g);
}
node_ptr eu_si_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f, bdd_handle g_si,
                       bdd_handle restrict_to) {
  X x(fsm, enc);
  return x.eu_si_explain(path, f, g_si, restrict_to);
}
node_ptr eg_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle g) {
  X x(fsm, enc);
  return x.eg_explain(path, g);
}
node_ptr ebu_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle f, bdd_handle g, int inf, int sup) {
  X x(fsm, enc);
  return x.ebu_explain(path, f, g, inf, sup);
}
node_ptr ebg_explain(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, bdd_handle g, int inf, int sup) {
  X x(fsm, enc);
  return x.ebg_explain(path, g, inf, sup);
}

// The head cell is changed in place, so another path sharing that cell sees the narrowed set too.
node_ptr explain_eval(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, node_ptr formula, node_ptr context) {
  X x(fsm, enc);
  return x.explain_eval(path, formula, context);
}
node_ptr explain_and(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr path, node_ptr and_node, node_ptr context) {
  X x(fsm, enc);
  return x.explain_and(path, and_node, context);
}
void mc_explain_debug_check_not_empty_state(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle state, const char* name) {
  X x(fsm, enc);
  x.mc_explain_debug_check_not_empty_state(state, name);
}

// Works for either order of the list and for a null path. The cells are released down to the very
// end, so a tail shared with another path must not be freed a second time.
void Mc_free_witness_path(DDMgr_ptr dd, node_ptr path) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(DDMgr_get_environment(dd), ENV_NODE_MGR);
  for (node_ptr l = path; l != nullptr;) {
    // Read before the cell is released.
    node_ptr next = cdr(l);
    if (car(l) != nullptr) bdd_free(dd, (bdd_handle)car(l));
    NodeMgr_free_node(nodes, l);
    l = next;
  }
}
