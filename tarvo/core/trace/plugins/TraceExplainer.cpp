// The explainer: state blocks headed by trace and step numbers, one line
// per assignment; all values, or only those that changed since they were
// last printed (one memo for all sections, rigid functions and steps).
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/node.h"

namespace {

// Prints a trace step by step, sending each visible assignment through one Printer, whose memo
// lives for a single action. Within a step the order is combinatorial values, inputs, loop marker,
// transition, then rigid functions and state values, and the memo follows that same order. The
// action reads its range and masks from the options and evaluates defines before printing any
// section of a step. Init installs these operations over the base's, so base init has to run
// first.
struct Printer {
  TraceExplainer_ptr self;
  hash_ptr last_printed;
  void assignment(node_ptr symb, node_ptr val) {
    if (self->changes_only) {
      // Values are compared as node pointers. With x = 1, 1, 2 over three steps, steps 1 and 3
      // print x; step 2 returns here and leaves the memo as it was.
      if ((node_ptr)find_assoc(last_printed, symb) == val) return;
      insert_assoc(last_printed, symb, val);
    }
    TracePlugin_print_assignment(self, symb, val);
  }
  void section(Trace_ptr trace, TraceIter step, TraceSectionMask mask) {
    // A zero mask switches the section off, as c_mask does when defines are hidden.
    if (mask == 0) return;
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(trace, step, mask, it, s, v) {
      if (trace_plugin_is_visible_symbol(self, s)) assignment(s, v);
    }
  }
};

int explainer_action(const TracePlugin_ptr plugin) {
  TraceExplainer_ptr self = (TraceExplainer_ptr)plugin;
  Trace_ptr trace = plugin->trace;
  TraceOpt_ptr opt = plugin->opt;
  OStream_ptr out = TraceOpt_output_stream(opt);
  const int id = Trace_get_id(trace);
  const bool defines = TraceOpt_show_defines(opt);
  const TraceSectionMask i_mask = defines ? TRACE_ITER_I_SYMBOLS : TRACE_ITER_I_VARS;
  const TraceSectionMask s_mask = defines ? TRACE_ITER_SF_SYMBOLS : TRACE_ITER_SF_VARS;
  const TraceSectionMask c_mask =
      defines ? (TraceOpt_show_defines_with_next(opt) ? TRACE_ITER_COMBINATORIAL : TRACE_ITER_SI_DEFINES) : 0;
  TraceIter step, stop;
  unsigned n;
  trace_plugin_get_range(plugin, &step, &n, &stop);

  TracePlugin_print_trace_info(plugin);
  OStream_inc_indent_size(out);
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(trace);
  // The memo starts empty even when the range begins later, so a changes-only print from step 3
  // still shows the values of step 3 in full.
  Printer p{self, new_assoc()};
  for (; step != stop && step != nullptr; step = TraceIter_get_next(step), ++n) {
    // Has to come before the sections below, which read the values of the defines from the step.
    if (defines) trace_step_evaluate_defines(trace, step);
    p.section(trace, step, c_mask);
    TraceStepIter it;
    node_ptr s, v;
    // This iterator only probes for an input assignment, so that a step without any gets no
    // heading; section() opens its own. The probe looks at neither visibility nor the memo.
    Trace_step_iter(&it, trace, step, i_mask);
    if (Trace_step_iter_fetch(&it, &s, &v)) {
      OStream_printf(out, "-> Input: %d.%u <-\n", id, n);
      p.section(trace, step, i_mask);
    }
    if (Trace_step_is_loopback(trace, step)) OStream_printf(out, "-- Loop starts here\n");
    // n is the number in the trace, not in the printed range: step 1 has no incoming transition,
    // but a print starting at step 3 does show the one into step 3.
    if (n > 1) TracePlugin_print_transition(plugin, n);
    OStream_printf(out, "-> State: %d.%u <-\n", id, n);
    // Rigid values belong to the whole trace, yet are offered again at every state; in
    // changes-only mode the memo lets them through once.
    NODE_LIST_FOREACH(rigid, rit) {
      node_ptr eq = (node_ptr)NodeList_get_elem_at(rigid, rit);
      if (trace_plugin_is_visible_symbol(plugin, car(eq))) p.assignment(car(eq), cdr(eq));
    }
    p.section(trace, step, s_mask);
  }
  OStream_dec_indent_size(out);
  free_assoc(p.last_printed);
  NodeList_destroy(rigid);
  return 0;
}

void explainer_print_trace_info(const TracePlugin_ptr plugin) {
  Trace_ptr trace = plugin->trace;
  OStream_ptr out = TraceOpt_output_stream(plugin->opt);
  OStream_printf(out, "Trace Description: %s \n", Trace_get_desc(trace));
  OStream_printf(out, "Trace Type: %s \n",
                 TraceType_to_string(EnvObject_get_environment(ENV_OBJECT(trace)), Trace_get_type(trace)));
}

void explainer_finalize(Object_ptr object, void*) {
  trace_explainer_deinit((TraceExplainer_ptr)object);
  MMfree(object);
}

}  // namespace

// The base init fills all the slots, so the assignments after it must stay after it. Replacing
// finalize and action is required, since the base versions end in unreachable code.
void trace_explainer_init(TraceExplainer_ptr self, bool changes_only) {
  trace_plugin_init(self, changes_only ? "BASIC TRACE EXPLAINER - shows changes only"
                                       : "BASIC TRACE EXPLAINER - shows all variables");
  self->changes_only = changes_only;
  self->finalize = explainer_finalize;
  self->action = explainer_action;
  self->print_trace_info = explainer_print_trace_info;
}

void trace_explainer_deinit(TraceExplainer_ptr self) { trace_plugin_deinit(self); }

TraceExplainer_ptr TraceExplainer_create(bool changes_only) {
  TraceExplainer_ptr self = ALLOC(TraceExplainer_TAG, 1);
  trace_explainer_init(self, changes_only);
  return self;
}
