// Tab-separated layouts of a trace: symbols on columns (rows C, I and S per
// step), symbols on rows (columns C, I and S per step), and the compact
// table (one row per step). A cell is the printed value, or "-" when the
// symbol has no value there.
#include <vector>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Writes a trace as tab-separated tables in three layouts that share the symbol collectors and the
// cell printer. The column and compact layouts collect their symbols once, and the order of those
// vectors fixes both the heading and the cells, so a change to one must be made in the other. The
// row layout walks the range once for its heading and again for each symbol. When defines are
// shown, a step is evaluated before its cells are read. Names and values both go through the
// print_symbol slot, so an override or the anonymiser affects both.
std::vector<node_ptr> visible_symbols(const TracePlugin_ptr self, TraceSectionMask mask) {
  std::vector<node_ptr> out;
  if (mask == 0) return out;
  TraceSymbolsIter it;
  node_ptr s;
  TRACE_SYMBOLS_FOREACH(self->trace, mask, it, s) {
    if (trace_plugin_is_visible_symbol(self, s)) out.push_back(s);
  }
  return out;
}

// Rigid equalities whose application is visible.
std::vector<node_ptr> visible_rigid(const TracePlugin_ptr self) {
  std::vector<node_ptr> out;
  NodeList_ptr eqs = Trace_rigidfunctions_get_values(self->trace);
  NODE_LIST_FOREACH(eqs, it) {
    node_ptr eq = (node_ptr)NodeList_get_elem_at(eqs, it);
    // The whole equality is kept: callers print its car as the name and its cdr as the value,
    // which is the same at every step.
    if (trace_plugin_is_visible_symbol(self, car(eq))) out.push_back(eq);
  }
  // Only the list is destroyed here; the vector goes on using the equality nodes.
  NodeList_destroy(eqs);
  return out;
}

// Writes no tab, because the layouts place their separators differently. The value goes to the
// symbol printer, not the list printer, so a UNION value is printed as one node.
void cell(const TracePlugin_ptr self, TraceIter step, node_ptr symb) {
  node_ptr v = Trace_step_get_value(self->trace, step, symb);
  if (v == nullptr) OStream_printf(TraceOpt_output_stream(self->opt), "-");
  else TracePlugin_print_symbol(self, v);
}

// Pads a group of columns that has no values in the current row, one dash and tab per symbol; a
// count of 0 writes nothing.
void dashes(OStream_ptr out, size_t n) {
  for (size_t k = 0; k < n; ++k) OStream_printf(out, "-\t");
}

int column_table(const TracePlugin_ptr self) {
  Trace_ptr trace = self->trace;
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  const bool defines = TraceOpt_show_defines(self->opt);
  const std::vector<node_ptr> rigid = visible_rigid(self);
  const std::vector<node_ptr> s_syms = visible_symbols(self, defines ? TRACE_ITER_SF_SYMBOLS : TRACE_ITER_SF_VARS);
  // With defines hidden the mask is 0 and the group is empty, so its headings, cells and padding
  // all vanish together.
  const std::vector<node_ptr> c_syms = visible_symbols(self, defines ? TRACE_ITER_SI_DEFINES : 0);
  const std::vector<node_ptr> i_syms = visible_symbols(self, defines ? TRACE_ITER_I_SYMBOLS : TRACE_ITER_I_VARS);
  OStream_printf(out, "Name\t");
  for (node_ptr eq : rigid) {
    TracePlugin_print_symbol(self, car(eq));
    OStream_printf(out, "\t");
  }
  for (const auto* group : {&s_syms, &c_syms, &i_syms}) {
    for (node_ptr s : *group) {
      TracePlugin_print_symbol(self, s);
      OStream_printf(out, "\t");
    }
  }
  OStream_printf(out, "\n");
  TraceIter step, stop;
  unsigned n;
  trace_plugin_get_range(self, &step, &n, &stop);
  for (; step != stop && step != nullptr; step = TraceIter_get_next(step), ++n) {
    if (defines) trace_step_evaluate_defines(trace, step);
    if (n > 1) {
      TracePlugin_print_transition(self, n);
      // Ends the line for the transition text; with the base's empty hook this leaves a blank line
      // before the step.
      OStream_printf(out, "\n");
    }
    // Compares with the first step of the trace, not of the range: step 1 has only an S row, while
    // a print starting at step 3 opens with C3 and I3.
    if (step != Trace_first_iter(trace)) {
      OStream_printf(out, "C%u\t", n);
      dashes(out, rigid.size() + s_syms.size());
      for (node_ptr s : c_syms) {
        cell(self, step, s);
        OStream_printf(out, "\t");
      }
      dashes(out, i_syms.size());
      OStream_printf(out, "\n");
      OStream_printf(out, "I%u\t", n);
      dashes(out, rigid.size() + c_syms.size() + s_syms.size());
      for (node_ptr s : i_syms) {
        cell(self, step, s);
        OStream_printf(out, "\t");
      }
      OStream_printf(out, "\n");
    }
    OStream_printf(out, "S%u\t", n);
    for (node_ptr eq : rigid) {
      TracePlugin_print_symbol(self, cdr(eq));
      OStream_printf(out, "\t");
    }
    for (node_ptr s : s_syms) {
      cell(self, step, s);
      OStream_printf(out, "\t");
    }
    // Inputs and combinatorial symbols come last in the heading, so one run of dashes covers both
    // groups.
    dashes(out, i_syms.size() + c_syms.size());
    OStream_printf(out, "\n");
  }
  return 0;
}

int row_table(const TracePlugin_ptr self) {
  Trace_ptr trace = self->trace;
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  const bool defines = TraceOpt_show_defines(self->opt);
  TraceIter first, stop;
  unsigned first_no;
  trace_plugin_get_range(self, &first, &first_no, &stop);
  OStream_printf(out, "Step\t");
  unsigned n = first_no;
  // This first walk writes the heading and also evaluates the defines of the whole range, which
  // the symbol rows below rely on. Steps 1 to 3 give S1, C2, I2, S2, C3, I3, S3.
  for (TraceIter step = first; step != stop && step != nullptr; step = TraceIter_get_next(step), ++n) {
    if (defines) trace_step_evaluate_defines(trace, step);
    if (step == Trace_first_iter(trace)) {
      OStream_printf(out, "S%u\t", n);
    } else {
      TracePlugin_print_transition(self, n);
      OStream_printf(out, "C%u\tI%u\tS%u\t", n, n, n);
    }
  }
  OStream_printf(out, "\n");
  for (node_ptr eq : visible_rigid(self)) {
    TracePlugin_print_symbol(self, car(eq));
    OStream_printf(out, "\t");
    for (TraceIter step = first; step != stop && step != nullptr; step = TraceIter_get_next(step)) {
      if (step != first) OStream_printf(out, "\t-\t-\t");
      TracePlugin_print_symbol(self, cdr(eq));
    }
    OStream_printf(out, "\n");
  }
  for (node_ptr s : visible_symbols(self, TRACE_ITER_SF_SYMBOLS)) {
    TracePlugin_print_symbol(self, s);
    OStream_printf(out, "\t");
    for (TraceIter step = first; step != stop && step != nullptr; step = TraceIter_get_next(step)) {
      if (step != first) OStream_printf(out, "\t-\t-\t");
      cell(self, step, s);
    }
    OStream_printf(out, "\n");
  }
  for (node_ptr s : visible_symbols(self, TRACE_ITER_SI_DEFINES)) {
    TracePlugin_print_symbol(self, s);
    OStream_printf(out, "\t");
    for (TraceIter step = first; step != stop && step != nullptr; step = TraceIter_get_next(step)) {
      if (step == first) continue;
      // The dash fills the S column of the step before. Over steps 1 and 2 the row reads dash,
      // value, dash, dash under S1, C2, I2, S2, the last dash coming from after the loop.
      OStream_printf(out, "-\t");
      cell(self, step, s);
      OStream_printf(out, "\t-\t");
    }
    OStream_printf(out, "-\n");
  }
  for (node_ptr s : visible_symbols(self, TRACE_ITER_I_SYMBOLS)) {
    TracePlugin_print_symbol(self, s);
    OStream_printf(out, "\t");
    for (TraceIter step = first; step != stop && step != nullptr; step = TraceIter_get_next(step)) {
      if (step == first) continue;
      // Here the two dashes cover the previous S and this step's C. Over steps 1 and 2 the row
      // reads dash, dash, value, dash under S1, C2, I2, S2.
      OStream_printf(out, "-\t-\t");
      cell(self, step, s);
      OStream_printf(out, "\t");
    }
    OStream_printf(out, "-\n");
  }
  return 0;
}

int table_action(const TracePlugin_ptr self) {
  // Any style other than the column one selects rows; trace_table_init picks its description by
  // the same test.
  return ((TraceTable_ptr)self)->style == TRACE_TABLE_TYPE_COLUMN ? column_table(self) : row_table(self);
}

// All sections of a step share one row, so no padding is needed; a symbol without a value at that
// step gets its dash from cell(). The groups run inputs, rigid, state, combinatorial, unlike the
// column layout, which puts inputs last.
int compact_action(const TracePlugin_ptr self) {
  Trace_ptr trace = self->trace;
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  const bool defines = TraceOpt_show_defines(self->opt);
  const std::vector<node_ptr> i_syms = visible_symbols(self, defines ? TRACE_ITER_I_SYMBOLS : TRACE_ITER_I_VARS);
  const std::vector<node_ptr> rigid = visible_rigid(self);
  const std::vector<node_ptr> s_syms = visible_symbols(self, defines ? TRACE_ITER_SF_SYMBOLS : TRACE_ITER_SF_VARS);
  const std::vector<node_ptr> c_syms = visible_symbols(self, defines ? TRACE_ITER_SI_DEFINES : 0);
  OStream_printf(out, "Steps\\Vars\t");
  for (node_ptr s : i_syms) {
    TracePlugin_print_symbol(self, s);
    OStream_printf(out, "\t");
  }
  for (node_ptr eq : rigid) {
    TracePlugin_print_symbol(self, car(eq));
    OStream_printf(out, "\t");
  }
  for (const auto* group : {&s_syms, &c_syms}) {
    for (node_ptr s : *group) {
      TracePlugin_print_symbol(self, s);
      OStream_printf(out, "\t");
    }
  }
  OStream_printf(out, "\n");
  TraceIter step, stop;
  unsigned n;
  trace_plugin_get_range(self, &step, &n, &stop);
  for (; step != stop && step != nullptr; step = TraceIter_get_next(step), ++n) {
    // No newline follows, so whatever an overriding hook prints stands directly before the step
    // label unless it ends its own line.
    if (n > 1) TracePlugin_print_transition(self, n);
    OStream_printf(out, "Step%u\t", n);
    if (defines) trace_step_evaluate_defines(trace, step);
    for (node_ptr s : i_syms) {
      cell(self, step, s);
      OStream_printf(out, "\t");
    }
    for (node_ptr eq : rigid) {
      TracePlugin_print_symbol(self, cdr(eq));
      OStream_printf(out, "\t");
    }
    // Must visit the groups in the same order as the heading loop, or values land under the wrong
    // names.
    for (const auto* group : {&s_syms, &c_syms}) {
      for (node_ptr s : *group) {
        cell(self, step, s);
        OStream_printf(out, "\t");
      }
    }
    OStream_printf(out, "\n");
  }
  return 0;
}

// Deinit leaves the object itself alone so that derived plug-ins can call it; the memory taken by
// ALLOC is released here.
void table_finalize(Object_ptr object, void*) {
  trace_table_deinit((TraceTable_ptr)object);
  MMfree(object);
}

void compact_finalize(Object_ptr object, void*) {
  trace_compact_deinit((TraceCompact_ptr)object);
  MMfree(object);
}

}  // namespace

// Base init comes first because it sets every slot; finalize and action are then replaced, while
// the printing slots keep their defaults.
void trace_table_init(TraceTable_ptr self, int style) {
  trace_plugin_init(self, style == TRACE_TABLE_TYPE_COLUMN ? "TRACE TABLE PLUGIN - symbols on column"
                                                           : "TRACE TABLE PLUGIN - symbols on row");
  self->style = style;
  self->finalize = table_finalize;
  self->action = table_action;
}

void trace_table_deinit(TraceTable_ptr self) { trace_plugin_deinit(self); }

TraceTable_ptr TraceTable_create(int style) {
  TraceTable_ptr self = ALLOC(TraceTable_TAG, 1);
  trace_table_init(self, style);
  return self;
}

void trace_compact_init(TraceCompact_ptr self) {
  trace_plugin_init(self, "TRACE COMPACT PLUGIN - Shows the trace in a compact tabular fashion");
  self->finalize = compact_finalize;
  self->action = compact_action;
}

void trace_compact_deinit(TraceCompact_ptr self) { trace_plugin_deinit(self); }

// The caller owns the result and releases it with TracePlugin_destroy, which ends in
// compact_finalize.
TraceCompact_ptr TraceCompact_create(void) {
  TraceCompact_ptr self = ALLOC(TraceCompact_TAG, 1);
  trace_compact_init(self);
  return self;
}
