// Checking of AG p formulas (and conjunctions of them) against the
// reachable states alone, with shortest counterexamples from the machine's
// layers of reachable states. Formulas of another form are skipped with a
// warning and keep their status.
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

bool is_AG_only_formula_recur(node_ptr n, int* counter) {
  for (;;) {
    if (n == nullptr) return true;
    switch (node_get_type(n)) {
      case EU: case AU: case EBU: case ABU: case EX: case AX: case EF: case AF: case EG: case EBF: case EBG:
      case ABF: case ABG:
        return false;
      case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
        if (!is_AG_only_formula_recur(car(n), counter)) return false;
        n = cdr(n);
        break;
      case CONTEXT: n = cdr(n); break;
      case AG:
        if (++*counter > 1) return false;
        n = car(n);
        break;
      case NOT: n = car(n); break;
      default: return true;
    }
  }
}

// A shortest path from an initial state into `bad`, or NULL.
node_ptr make_AG_counterexample(BddFsm_ptr fsm, bdd_handle bad) {
  const int d = BddFsm_get_minimum_distance_of_states(fsm, bad);
  if (d == -1) return nullptr;
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(mc_env_of(fsm), ENV_NODE_MGR);
  bdd_handle layer = BddFsm_get_reachable_states_at_distance(fsm, d);
  bdd_and_accumulate(dd, &layer, bad);
  bdd_handle s = BddEnc_pick_one_state(enc, layer);
  bdd_free(dd, layer);
  node_ptr path = NodeMgr_cons(nodes, (node_ptr)s, nullptr);
  for (int k = d - 1; k >= 0; --k) {
    bdd_handle pre = BddFsm_get_backward_image(fsm, s);
    bdd_handle lk = BddFsm_get_reachable_states_at_distance(fsm, k);
    bdd_and_accumulate(dd, &pre, lk);
    bdd_free(dd, lk);
    bdd_handle p = BddEnc_pick_one_state(enc, pre);
    bdd_free(dd, pre);
    bdd_handle in = BddFsm_states_to_states_get_inputs(fsm, p, s);
    bdd_handle i = BddEnc_pick_one_input(enc, in);
    bdd_free(dd, in);
    path = NodeMgr_cons(nodes, (node_ptr)p, NodeMgr_cons(nodes, (node_ptr)i, path));
    s = p;
  }
  return path;
}

enum class AgResult { Holds, Violated, Skipped };

// True when the walk of check_AG_only meets only CONTEXT, AND and AG nodes,
// so that it always gives a verdict.
bool walk_always_decides(node_ptr n) {
  for (;;) {
    if (n == nullptr) return false;
    switch (node_get_type(n)) {
      case CONTEXT: n = cdr(n); break;
      case AND:
        if (!walk_always_decides(car(n))) return false;
        n = cdr(n);
        break;
      case AG: return true;
      default: return false;
    }
  }
}

AgResult check_AG_only(BddFsm_ptr fsm, BddEnc_ptr enc, Prop_ptr prop, node_ptr n, node_ptr context,
                       NodeList_ptr symbols, Trace_ptr* trace) {
  TarvoEnv_ptr env = mc_env_of(fsm);
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  for (;;) {
    if (n != nullptr && node_get_type(n) == CONTEXT) {
      context = car(n);
      n = cdr(n);
      continue;
    }
    if (n != nullptr && node_get_type(n) == AND) {
      const AgResult left = check_AG_only(fsm, enc, prop, car(n), context, symbols, trace);
      if (left != AgResult::Holds) return left;
      n = cdr(n);
      continue;
    }
    break;
  }
  if (n != nullptr && node_get_type(n) == AG) {
    bdd_handle p = eval_ctl_spec(fsm, enc, car(n), context);
    bdd_handle bad = BddFsm_get_state_constraints(fsm);
    bdd_handle np = bdd_not(dd, p);
    bdd_and_accumulate(dd, &bad, np);
    bdd_handle r = BddFsm_get_reachable_states(fsm);
    bdd_and_accumulate(dd, &bad, r);
    for (bdd_handle x : {p, np, r}) bdd_free(dd, x);
    const bool holds = bdd_is_false(dd, bad);
    if (!holds && opt_counter_examples(OptsHandler_of(env))) {
      node_ptr path = make_AG_counterexample(fsm, bad);
      *trace = Mc_create_trace_from_bdd_state_input_list(enc, symbols, "AG Only counterexample",
                                                         TRACE_TYPE_CNTEXAMPLE, path);
      Mc_free_witness_path(dd, path);
    }
    bdd_free(dd, bad);
    return holds ? AgResult::Holds : AgResult::Violated;
  }
  // Not of the AG-only form (a propositional formula, or a connective other
  // than AND above AG): this method cannot decide it, and the property is
  // skipped, as the warning says; calling it violated would be a wrong
  // verdict for a formula such as TRUE.
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 0)) {
    OStream_ptr s = Logger_get_ostream(Logger_of(env));
    OStream_printf(s, "*** WARNING - ");
    print_spec(s, prop, (PropPrintFormat)get_prop_print_method(opts));
    OStream_printf(s, "skipped: it is not an AG-only formula\n");
  }
  return AgResult::Skipped;
}

}  // namespace

void Mc_CheckAGOnlySpec(TarvoEnv_ptr env, Prop_ptr prop) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  const PropPrintFormat fmt = (PropPrintFormat)get_prop_print_method(opts);
  if (opt_verbose_level_gt(opts, 0)) {
    OStream_ptr s = Logger_get_ostream(Logger_of(env));
    OStream_printf(s, "evaluating ");
    print_spec(s, prop, fmt);
    OStream_printf(s, "\n");
  }
  BddFsm_ptr fsm = mc_prop_bdd_fsm(env, prop);
  node_ptr core = Prop_get_expr_core(prop);
  int counter = 0;
  if (!is_AG_only_formula_recur(core, &counter)) {
    ErrorMgr_warning_non_ag_only_spec(ErrorMgr_of(env), prop);
    return;
  }
  NodeList_ptr symbols = mc_prop_trace_symbols(env, prop);
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  // A formula the walk always decides gets its line before the check (the
  // evaluation's logs follow it). Otherwise the walk may end at a node it
  // cannot decide and the property is skipped: its line waits for a verdict.
  const bool decided = walk_always_decides(core);
  if (decided) {
    OStream_printf(out, "-- ");
    print_spec(out, prop, fmt);
  }
  Trace_ptr trace = nullptr;
  BddEnc_ptr enc = TarvoEnv_has_value(env, ENV_BDD_ENCODER) ? (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER)
                                                            : BddFsm_get_bdd_encoding(fsm);
  const AgResult result = check_AG_only(fsm, enc, prop, core, nullptr, symbols, &trace);
  if (result == AgResult::Skipped) {
    if (trace != nullptr) Trace_destroy(trace);
    ErrorMgr_warning_non_ag_only_spec(ErrorMgr_of(env), prop);
    return;
  }
  if (!decided) {
    OStream_printf(out, "-- ");
    print_spec(out, prop, fmt);
  }
  if (result == AgResult::Holds) {
    OStream_printf(out, "is true\n");
    Prop_set_status(prop, Prop_True);
  } else {
    OStream_printf(out, "is false\n");
    Prop_set_status(prop, Prop_False);
    if (trace != nullptr) mc_register_and_show_trace(env, prop, trace);
  }
}
