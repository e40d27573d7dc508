// Text and XML printers of infinite and timed traces, and the XML readers.
// The printers are the core's, with their header and transition hooks
// replaced; the readers are the core's XML loader with hooks for the
// elements it does not know.
#include "kavri/core/time/trace/timedTracePlugins.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kavri/core/time/trace/TimedTrace.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/loaders/TraceXmlLoader_private.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of_trace(Trace_ptr t) { return EnvObject_get_environment(ENV_OBJECT(t)); }
OStream_ptr out_of(const TracePlugin_ptr self) { return TraceOpt_output_stream(self->opt); }

// The base header hooks of the explainer and the XML dumper, taken from a
// plug-in made by the core before its hook is replaced.
TracePlugin_print_trace_info_method g_explainer_info = nullptr;
TracePlugin_print_trace_info_method g_xml_info = nullptr;

void print_diverging_text(const TracePlugin_ptr self)
{
  Trace_ptr t = self->trace;
  // Plain traces have no diverging list, so the kind is checked before the cast to an infinite
  // trace.
  if (t->kind == TRACE_KIND_PLAIN) return;
  NodeList_ptr d = INFINITE_TRACE(t)->diverging;
  if (NodeList_is_empty(d)) return;
  OStream_printf(out_of(self), "Infinite Trace diverging symbols: ");
  bool first = true;
  NODE_LIST_FOREACH(d, it)
  {
    if (!first) OStream_printf(out_of(self), ", ");
    first = false;
    TracePlugin_print_symbol(self, (node_ptr)NodeList_get_elem_at(d, it));
  }
  OStream_printf(out_of(self), "\n");
}

}  // namespace

void infinite_trace_print_trace_info(const TracePlugin_ptr self)
{
  // The saved core hook is set once the first explainer has been initialised through set_info, so
  // this function depends on that having happened. The core's header comes first and the diverging
  // symbols follow it.
  g_explainer_info(self);
  print_diverging_text(self);
}

namespace {

void infinite_trace_xml_dumper_print_trace_info(const TracePlugin_ptr self)
{
  g_xml_info(self);
  Trace_ptr t = self->trace;
  if (t->kind == TRACE_KIND_PLAIN) return;
  NodeList_ptr d = INFINITE_TRACE(t)->diverging;
  if (NodeList_is_empty(d)) return;
  // The element names written here are the ones infinite_tag_begin and infinite_tag_end compare
  // with; a change on one side needs the same change on the other.
  OStream_printf(out_of(self), "\t<%s>\n", "diverging-symbols");
  NODE_LIST_FOREACH(d, it)
  {
    OStream_printf(out_of(self), "\t\t<%s>", "diverging-symbol");
    TracePlugin_print_symbol(self, (node_ptr)NodeList_get_elem_at(d, it));
    OStream_printf(out_of(self), "</%s>\n", "diverging-symbol");
  }
  OStream_printf(out_of(self), "\t</%s>\n", "diverging-symbols");
}

// The transition into step i (1-based, i > 1): its source, target and the
// 0-based index of the loop start (-1 without loop). False when nothing is to
// be printed.
struct Transition {
  TimedTrace_ptr t;
  // dst is the successor of src. For the last step it is the loop start, or null when the trace
  // has no loop.
  TraceIter src, dst;
  // The times of src and dst, null when unset or when there is no dst. print_transition_line may
  // overwrite t1 with the symbolic time node.
  node_ptr t1, t2;
  int loop;
  int domain;
};

// Fills tr for the printers below. Both the domain and the trace kind are checked before the cast,
// so an untimed model or a trace without timed steps prints nothing through these hooks.
bool transition_of(const TracePlugin_ptr self, unsigned i, Transition& tr)
{
  Trace_ptr trace = self->trace;
  TarvoEnv_ptr env = env_of_trace(trace);
  tr.domain = timed_trace_time_domain(env);
  if (tr.domain == 1 || trace->kind < TRACE_KIND_TIMED) return false;
  tr.t = TIMED_TRACE(trace);
  tr.src = Trace_ith_iter(trace, i - 1);
  if (tr.src == nullptr) return false;
  tr.loop = -1;
  int k = 0;
  TraceIter loop_step = nullptr;
  // Finds the first step marked as loop start and counts from 0: a loop starting at the third step
  // gives 2.
  for (TraceIter s = Trace_first_iter(trace); !TraceIter_is_end(s); s = TraceIter_get_next(s), ++k) {
    if (Trace_step_is_loopback(trace, s)) {
      tr.loop = k;
      loop_step = s;
      break;
    }
  }
  tr.dst = TraceIter_get_next(tr.src);
  // The last step's transition leads back to the loop start. In a trace of 3 steps looping to step
  // 2, i = 4 has step 3 as its source and step 2 as its target.
  if (tr.dst == nullptr) tr.dst = loop_step;
  tr.t1 = TimedTrace_get_time(tr.t, tr.src);
  tr.t2 = tr.dst != nullptr ? TimedTrace_get_time(tr.t, tr.dst) : nullptr;
  return true;
}

bool is_false(TarvoEnv_ptr env, node_ptr n)
{
  // Compared with the shared FALSE node by pointer; an unset value is not false.
  return n != nullptr && n == ExprMgr_false((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
}

// The step whose non-continuous variables hold inside the interval, or null.
TraceIter examined_step(TarvoEnv_ptr env, const Transition& tr)
{
  node_ptr iota = TimedTrace_get_iota(tr.t, tr.src);
  // Without the source's iota nothing is concluded, even when the target's is set.
  if (iota == nullptr) return nullptr;
  // The source is tried before the target, so it wins when both steps lie inside an interval. Two
  // time points give null.
  if (is_false(env, iota)) return tr.src;
  if (tr.dst != nullptr && is_false(env, TimedTrace_get_iota(tr.t, tr.dst))) return tr.dst;
  return nullptr;
}

std::vector<std::pair<node_ptr, node_ptr>> noncontinuous_values(Trace_ptr t, TraceIter step)
{
  std::vector<std::pair<node_ptr, node_ptr>> r;
  SymbTable_ptr st = Trace_get_symb_table(t);
  TraceStepIter it;
  node_ptr s, v;
  TRACE_STEP_FOREACH(t, step, TRACE_ITER_S_VARS, it, s, v)
  {
    // Continuous variables change while time elapses, so their value at one step does not describe
    // the whole interval; those the table calls non-continuous are kept, in the order of the
    // iteration.
    if (SymbTable_is_var_non_continuous(st, s)) r.emplace_back(s, v);
  }
  return r;
}

// The kind of the transition into step i and the time it takes, as one
// line; false when nothing more is to be said of it (no timed trace, or a
// discrete transition).
bool print_transition_line(const TracePlugin_ptr self, unsigned i, Transition& tr)
{
  if (!transition_of(self, i, tr)) return false;
  TarvoEnv_ptr env = env_of_trace(self->trace);
  OStream_ptr out = out_of(self);
  node_ptr delta = TimedTrace_get_delta(tr.t, tr.src);
  // A discrete transition is fully described by this one line, hence the false, which stops the
  // explainer from adding an interval section.
  if (delta != nullptr && timed_trace_util_is_zero(env, tr.domain, delta)) {
    OStream_printf(out, "-- [ discrete transition ] --\n");
    return false;
  }
  // The loop start counts from 0 and i from 1. With the loop start at index 2 the test holds from
  // i = 3 on: the transition into step 2 shows its source time, the later ones show diverging.
  const bool loop_transition = Trace_has_loopback(self->trace) && tr.loop <= (int)i - 1;
  OStream_printf(out, "-- [ time elapse: time = ");
  if (loop_transition) {
    OStream_printf(out, "diverging");
    // Inside the loop the source's time is the diverging time itself.
    tr.t1 = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), TIME, nullptr, nullptr);
  } else if (tr.t1 != nullptr) {
    TracePlugin_print_symbol(self, tr.t1);
  }
  OStream_printf(out, "; delta = ");
  // An unset delta leaves the field empty and the line is still completed.
  if (delta != nullptr) TracePlugin_print_symbol(self, delta);
  OStream_printf(out, " ] --\n");
  return true;
}

}  // namespace

void timed_trace_explainer_print_transition(const TracePlugin_ptr self, unsigned i)
{
  Transition tr;
  // The line is printed in the condition itself, and tr comes back filled for the interval
  // section. From time 1 with delta 2 to time 3, that section is headed by the interval (1, 3) and
  // lists the variables of the step inside it.
  if (!print_transition_line(self, i, tr)) return;
  TarvoEnv_ptr env = env_of_trace(self->trace);
  OStream_ptr out = out_of(self);
  TraceIter examined = examined_step(env, tr);
  if (examined == nullptr) return;
  auto values = noncontinuous_values(self->trace, examined);
  // The heading is left out when there is nothing to list under it.
  if (values.empty()) return;
  OStream_printf(out, "-> noncontinuous vars in open time interval (");
  if (tr.t1 != nullptr) TracePlugin_print_symbol(self, tr.t1);
  OStream_printf(out, ", ");
  if (tr.t2 != nullptr) TracePlugin_print_symbol(self, tr.t2);
  OStream_printf(out, ") <-\n");
  for (auto& [s, v] : values) TracePlugin_print_assignment(self, s, v);
}

namespace {

// Whether a loop step's time relation adds nothing to the previous time.
bool is_relation(node_ptr t)
{
  // Tests the shape alone: the symbolic time on the left of a sum, whatever is added to it.
  // Whether the addend is zero is decided by is_unchanged_relation.
  return t != nullptr && node_get_type(t) == PLUS && car(t) != nullptr && node_get_type(car(t)) == TIME;
}

// Whether a loop step's time relation adds nothing to the previous time.
bool is_unchanged_relation(TarvoEnv_ptr env, node_ptr t)
{
  // Normalising first turns every accepted zero into the domain's own shared node, so the pointer
  // comparison finds "time + 0" in the continuous domain too. The shape test comes first because
  // cdr needs a sum.
  return is_relation(t) && cdr(timed_trace_util_normalize_time(env, t)) == timed_trace_util_zero(env);
}

void print_times(const TracePlugin_ptr self, const Transition& tr, const char* open, const char* close)
{
  OStream_ptr out = out_of(self);
  // In a loop a time is a relation to the previous one: the transition is
  // discrete exactly when its target adds nothing. Comparing the two nodes
  // would show a lasso whose loop steps both carry "time + 2" (each adding
  // 2) as discrete, and a step "time + 0" after "time + 3" as timed.
  const bool discrete = is_relation(tr.t2) ? is_unchanged_relation(env_of_trace(self->trace), tr.t2) : tr.t1 == tr.t2;
  if (discrete) {
    // The closing text also tells which printer is calling: the compact one ends its line, the
    // table one goes on after a space. A caller with a different closing text gets the form with
    // the space.
    OStream_print_text(out, close[0] == ']' && close[1] == '\n' ? "[D]\n" : "[D] ");
    return;
  }
  OStream_print_text(out, open);
  if (tr.t1 != nullptr) TracePlugin_print_symbol(self, tr.t1);
  OStream_printf(out, " - ");
  if (tr.t2 != nullptr) TracePlugin_print_symbol(self, tr.t2);
  OStream_print_text(out, close);
}

}  // namespace

void timed_trace_compact_print_transition(const TracePlugin_ptr self, unsigned i)
{
  Transition tr;
  // A timed transition from 1 to 3 comes out as "[T : 1 - 3]" on a line of its own.
  if (transition_of(self, i, tr)) print_times(self, tr, "[T : ", "]\n");
}

void timed_trace_table_print_transition(const TracePlugin_ptr self, unsigned i)
{
  Transition tr;
  // The table form stays on the current line, so its closing text ends in a space.
  if (transition_of(self, i, tr)) print_times(self, tr, "[T ", "] ");
}

namespace {

void timed_trace_xml_dumper_print_transition(const TracePlugin_ptr self, unsigned i)
{
  Transition tr;
  if (!transition_of(self, i, tr)) return;
  TarvoEnv_ptr env = env_of_trace(self->trace);
  OStream_ptr out = out_of(self);
  node_ptr delta = TimedTrace_get_delta(tr.t, tr.src);
  if (delta != nullptr && timed_trace_util_is_zero(env, tr.domain, delta)) {
    // No times are written for a discrete transition: timed_tag_begin starts from the zero delta
    // and the current time, which is what such a transition means.
    OStream_printf(out, "\t<transition id=\"%u\" type=\"discrete\"/>\n", i);
    return;
  }
  OStream_printf(out, "\t<transition id=\"%u\" type=\"timed\" from=\"", i);
  // Inside the loop the source is written as the word time. The loader accepts that node type for
  // "from" and keeps the time it already has.
  if (Trace_has_loopback(self->trace) && tr.loop <= (int)i - 1) OStream_printf(out, "time");
  else if (tr.t1 != nullptr) TracePlugin_print_symbol(self, tr.t1);
  OStream_printf(out, "\" to=\"");
  if (tr.t2 != nullptr) TracePlugin_print_symbol(self, tr.t2);
  OStream_printf(out, "\" delta=\"");
  if (delta != nullptr) TracePlugin_print_symbol(self, delta);
  TraceIter examined = examined_step(env, tr);
  // Which end of the transition lies inside the open interval: without it a
  // reader cannot tell a time point followed by an interval from an interval.
  // (Guessed from the deltas, the trace of time points 0, 1 and an interval
  // after them reads back with the interval at step 2 and a time point at
  // step 3: test XmlLoaderEdgeCases.)
  if (examined != nullptr) OStream_printf(out, "\" interval=\"%s", examined == tr.src ? "source" : "target");
  OStream_printf(out, "\">");
  // With both ends at time points, or the source's iota unset, the element has neither an interval
  // attribute nor a variable list.
  if (examined == nullptr) {
    OStream_printf(out, "\t</transition>\n");
    return;
  }
  OStream_printf(out, "\n");
  auto values = noncontinuous_values(self->trace, examined);
  if (values.empty()) {
    // The element is written even when it is empty, because the loader applies the interval mark
    // when it meets this tag. Without it an interval in a model that has no non-continuous
    // variables would read back as a time point.
    OStream_printf(out, "\t\t<%s/>\n", "noncontinuous_variables");
  } else {
    OStream_printf(out, "\t\t<%s>\n", "noncontinuous_variables");
    for (auto& [s, v] : values) {
      OStream_printf(out, "\t\t\t<%s variable=\"", "noncontinuous");
      TracePlugin_print_symbol(self, s);
      OStream_printf(out, "\">");
      TracePlugin_print_list(self, v);
      OStream_printf(out, "</%s>\n", "noncontinuous");
    }
    OStream_printf(out, "\t\t</%s>\n", "noncontinuous_variables");
  }
  OStream_printf(out, "\t</transition>\n");
}

/* ---------------------------------------------------------------- loaders */

const int kDivergingSection = 9;

// A text read as a flattened, normalised simple expression of the trace's
// table; null when it does not parse.
node_ptr read_expr(TraceXmlLoader_ptr self, const char* text)
{
  node_ptr tree = nullptr;
  // A status of zero is not enough: the tree must also hold an expression, and the parser's list
  // of syntax errors must be empty.
  if (Parser_ReadSimpExprFromString(self->env, text, &tree) != 0 || tree == nullptr || car(tree) == nullptr ||
      Parser_get_syntax_errors_list(self->env) != nullptr) {
    return nullptr;
  }
  node_ptr expr = car(tree);
  if (node_get_type(expr) == CONTEXT) expr = cdr(expr);
  // Flattening uses the table of the trace being loaded, so the trace must exist before any tag
  // with an expression is read. Normalising then makes the result a shared node, which the pointer
  // comparisons on times and deltas depend on.
  node_ptr flat = Compile_FlattenSexp(Trace_get_symb_table(self->trace), expr, nullptr);
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(self->env, ENV_NODE_NORMALIZER),
                                         flat);
}

bool infinite_tag_begin(TraceXmlLoader_ptr self, const char* tag, const char**)
{
  // The result tells the core loader whether the tag was recognised; false leaves it an invalid
  // tag.
  if (strcmp(tag, "diverging-symbols") == 0) {
    self->section = kDivergingSection;
    return true;
  }
  if (strcmp(tag, "diverging-symbol") == 0) {
    // Text collection starts with an empty buffer, so that nothing from an earlier element ends up
    // in the symbol's name.
    self->collect = true;
    self->value->clear();
    return self->section == kDivergingSection;
  }
  return false;
}

bool infinite_tag_end(TraceXmlLoader_ptr self, const char* tag)
{
  if (strcmp(tag, "diverging-symbols") == 0) {
    self->section = -1;
    return true;
  }
  if (strcmp(tag, "diverging-symbol") == 0 && self->section == kDivergingSection) {
    self->collect = false;
    node_ptr s = read_expr(self, self->value->c_str());
    // A symbol that does not parse, or one given for a plain trace, is skipped, and the tag still
    // counts as handled.
    if (s != nullptr && self->trace->kind != TRACE_KIND_PLAIN) {
      infinite_trace_add_diverging_symbol(INFINITE_TRACE(self->trace), s);
    }
    return true;
  }
  return false;
}

Trace_ptr make_infinite(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols, bool is_volatile)
{
  // The diverging list starts out null, since the symbols are added one by one as their tags are
  // read.
  return TRACE(InfiniteTrace_create(st, desc, type, symbols, nullptr, is_volatile, false));
}

Trace_ptr make_timed(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols, bool is_volatile)
{
  return TRACE(TimedTrace_create(st, desc, type, symbols, nullptr, is_volatile, false));
}

// The base record must come first: the core loader works on this object through a
// TraceXmlLoader_ptr, and the hooks below cast it back.
struct TimedTraceXmlLoader_TAG : TraceXmlLoader_TAG {
  // The time reached so far: the default source time of the next transition, and after the whole
  // document the time of the last step.
  node_ptr current_time;
  // The number of the target step, as in the id attribute; -1 outside a transition element.
  int transition_id;
  int interval;           // of the transition being read: 0 unsaid, 1 source, 2 target
  bool interval_marks;    // the document says which steps are intervals
  int last_interval_step; // a step named as an interval target (-1 none)
};
typedef TimedTraceXmlLoader_TAG* TimedLoader_ptr;

node_ptr clock_zero(TarvoEnv_ptr env) { return timed_trace_util_zero(env); }

// The zero the times of a loaded trace start from; an environment without a
// time domain has no timed traces to load.
node_ptr get_clock_zero(TarvoEnv_ptr env)
{
  switch (timed_trace_time_domain(env)) {
    case 2:
    case 3: return timed_trace_util_zero(env);
    case 1: printf("untimed time domain error"); break;
    case -1: printf("time domain error"); break;
    default: printf("unknown time domain"); break;
  }
  // The messages have no line end, so they are flushed before this path stops; it has no value to
  // return.
  fflush(stdout);
  UTILS_UNREACHABLE();
}

TraceIter step_back(TraceXmlLoader_ptr self, int b)
{
  // Finds the source of the transition into step b, which is step b - 1. With 4 as the loader's
  // current step number and b = 3 it goes back 4 - 3 + 1 = 2 steps, to step 2. Null is returned
  // for b up to 1, which covers the -1 of a missing id, and for a source beyond the steps read so
  // far.
  const int c = (int)self->time;
  if (b <= 1 || c < b - 1) return nullptr;
  TraceIter s = self->step;
  for (int k = c - b + 1; k > 0 && s != nullptr; --k) s = TraceIter_get_prev(s);
  return s;
}

bool timed_tag_begin(TraceXmlLoader_ptr loader, const char* tag, const char** attrs)
{
  auto self = (TimedLoader_ptr)loader;
  TarvoEnv_ptr env = self->env;
  const int domain = timed_trace_time_domain(env);
  if (domain == 1) return false;
  if (strcmp(tag, "transition") == 0) {
    // Taken before the attributes are read, because "to" moves current_time on. That way "from"
    // and "to" may come in either order.
    node_ptr t = self->current_time;
    node_ptr d = clock_zero(env);
    bool discrete = false;
    self->transition_id = -1;
    self->interval = 0;
    // The attributes are alternating names and values, ended by a null name.
    for (size_t k = 0; attrs != nullptr && attrs[k] != nullptr; k += 2) {
      const char* name = attrs[k];
      const char* value = attrs[k + 1];
      // These tests compare prefixes: any name beginning with "id" is taken here and any beginning
      // with "to" further down. A new attribute with such a beginning has to be tested before
      // them.
      if (strncmp(name, "id", 2) == 0) {
        self->transition_id = (int)strtol(value, nullptr, 10);
      } else if (strncmp(name, "type", 4) == 0) {
        // A discrete transition takes no time: the current time stays. (Set
        // to `time`, a trace whose last transition is discrete, from the time
        // 1, reads back with the last step at `time`: test
        // XmlLoaderEdgeCases.)
        if (strncmp(value, "discrete", 8) != 0 && strncmp(value, "timed", 5) != 0) return false;
        discrete = strncmp(value, "discrete", 8) == 0;
      } else if (strncmp(name, "interval", 8) == 0) {
        if (strcmp(value, "source") == 0) self->interval = 1;
        else if (strcmp(value, "target") == 0) self->interval = 2;
        else return false;
        self->interval_marks = true;
      } else if (strncmp(name, "from", 4) == 0) {
        node_ptr e = read_expr(self, value);
        if (e == nullptr) return false;
        const int ty = node_get_type(e);
        // A constant replaces the source time. The symbolic time, written for transitions of the
        // loop, leaves t at the current time, and any other expression rejects the element.
        if (ty == NUMBER || ty == NUMBER_FRAC || ty == NUMBER_REAL) t = e;
        else if (ty != TIME) return false;
      } else if (strncmp(name, "to", 2) == 0) {
        node_ptr e = read_expr(self, value);
        if (e == nullptr) return false;
        self->current_time = e;
      } else if (strncmp(name, "delta", 5) == 0) {
        node_ptr e = read_expr(self, value);
        if (e == nullptr) return false;
        d = e;
      } else {
        return false;
      }
    }
    // Looked up after the loop, as the id may be at any place among the attributes. An element
    // without one is refused here.
    TraceIter s = step_back(self, self->transition_id);
    if (s == nullptr) return false;
    // A discrete transition inside a loop: the target's time relation adds
    // nothing to the source's.
    if (discrete && is_relation(t)) {
      // With a source at "time + 3" the target becomes "time + 0", or "time + 0.0" in the
      // continuous domain, while the source keeps its own relation.
      self->current_time = timed_trace_util_normalize_time(
          env, NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), PLUS, car(t), timed_trace_util_zero(env)));
    }
    TimedTrace_ptr tt = TIMED_TRACE(self->trace);
    TimedTrace_set_time(tt, s, t);
    TimedTrace_set_delta(tt, s, d);
    // Provisional: the step is taken as a time point until a noncontinuous_variables element
    // inside this transition says otherwise.
    TimedTrace_set_iota(tt, s, ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)));
    return true;
  }
  if (strcmp(tag, "noncontinuous_variables") == 0) {
    // Depends on the id kept from the enclosing transition. Outside of one the id is -1, no step
    // is found and the tag is refused.
    TraceIter s = step_back(self, self->transition_id);
    if (s == nullptr) return false;
    TraceIter p = TraceIter_get_prev(s);
    TimedTrace_ptr tt = TIMED_TRACE(self->trace);
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    if (self->interval == 1) {
      TimedTrace_set_iota(tt, s, ExprMgr_false(exprs));
      return true;
    }
    if (self->interval == 2) {
      // The target's own iota is set when the transition leaving it is read. The last step of a
      // trace without loop has none, so its number is kept for timed_load.
      self->last_interval_step = self->transition_id;
      return true;
    }
    // With no interval attribute the end has to be inferred: if the step before is a time point
    // with a non-zero delta, time elapsed from it and this step lies inside the interval. After a
    // discrete step, or one that is itself an interval, the source stays a time point.
    if (p != nullptr && TimedTrace_get_delta(tt, p) != nullptr &&
        TimedTrace_get_delta(tt, p) != clock_zero(env) &&
        TimedTrace_get_iota(tt, p) == ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER))) {
      TimedTrace_set_iota(tt, s, ExprMgr_false((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)));
    }
    return true;
  }
  if (strcmp(tag, "noncontinuous") == 0) {
    self->collect = true;
    return true;
  }
  // All other tags are those an infinite trace knows, or unknown ones, for which it returns false.
  return infinite_tag_begin(self, tag, attrs);
}

bool timed_tag_end(TraceXmlLoader_ptr loader, const char* tag)
{
  auto self = (TimedLoader_ptr)loader;
  if (timed_trace_time_domain(self->env) == 1) return false;
  if (strcmp(tag, "transition") == 0) {
    // Clears the id so that a later list outside a transition cannot be attached to this one.
    self->transition_id = -1;
    return true;
  }
  if (strcmp(tag, "noncontinuous_variables") == 0) return true;
  if (strcmp(tag, "noncontinuous") == 0) {
    self->collect = false;
    // The value is read and dropped: the element serves to mark the interval and assigns nothing
    // to the step.
    self->value->clear();
    return true;
  }
  return infinite_tag_end(self, tag);
}

Trace_ptr timed_load(TraceLoader_ptr loader, SymbTable_ptr st, NodeList_ptr symbols)
{
  auto self = (TimedLoader_ptr)loader;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  // The state is set before the core load, since that is what calls the tag hooks, and they read
  // the environment and the current time. Setting every field anew also keeps one document's marks
  // out of the next.
  self->env = env;
  self->current_time = get_clock_zero(env);
  self->transition_id = -1;
  self->interval = 0;
  self->interval_marks = false;
  self->last_interval_step = -1;
  Trace_ptr t = trace_xml_loader_load(loader, st, symbols);
  if (t == nullptr) return nullptr;
  TimedTrace_ptr tt = TIMED_TRACE(t);
  TraceIter last = Trace_last_iter(t);
  // A transition element joins every two steps of a timed trace: a step
  // left without one has neither time nor delta, so the trace could be
  // neither checked nor written out again.
  int k = 1;
  // The last step is left out because it may have no transition of its own. On failure the
  // half-read trace is destroyed here and the caller gets null.
  for (TraceIter s = Trace_first_iter(t); s != last; s = TraceIter_get_next(s), ++k) {
    if (TimedTrace_get_delta(tt, s) == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "No transition between steps %d and %d of the timed trace\n", k, k + 1);
      Trace_destroy(t);
      return nullptr;
    }
  }
  // The last step is the target of the last transition read, so its time is the one that
  // transition left behind: its "to" value, or the unchanged time after a discrete one.
  TimedTrace_set_time(tt, last, self->current_time);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (!Trace_has_loopback(t)) {
    TraceIter prev = TraceIter_get_prev(last);
    // The last step is an interval only when the document says so: a time
    // elapse may as well end in a time point (and one from a time point may
    // end in an interval, which a guess from the deltas of the step before
    // misses: test XmlLoaderEdgeCases).
    (void)prev;
    // Transition ids name the target step, counted from 1. A trace of length 2 has 3 steps, so the
    // mark concerns its last step when the id is 3.
    const bool interval = self->last_interval_step == (int)Trace_get_length(t) + 1;
    TimedTrace_set_iota(tt, last, interval ? ExprMgr_false(exprs) : ExprMgr_true(exprs));
  } else {
    TraceIter loop = nullptr;
    for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
      if (Trace_step_is_loopback(t, s)) {
        loop = s;
        break;
      }
    }
    // The last step of a lasso stands for the loop start again, so it takes over that step's iota
    // and the delta leaving it. This has to follow the tag reading, which sets the loop start's
    // values.
    TimedTrace_set_iota(tt, last, TimedTrace_get_iota(tt, loop));
    TimedTrace_set_delta(tt, last, TimedTrace_get_delta(tt, loop));
  }
  return t;
}

TracePlugin_ptr set_info(TracePlugin_ptr p, TracePlugin_print_trace_info_method* base,
                         TracePlugin_print_trace_info_method info)
{
  // The base hook is read before it is replaced, and stored once. The variable is shared by all
  // plug-ins of the process, so the new hook must not end up in it, or it would call itself
  // without end.
  if (*base == nullptr) *base = p->print_trace_info;
  p->print_trace_info = info;
  return p;
}

// Each class frees itself through its own deinit chain.
void infinite_trace_explainer_finalize(Object_ptr object, void*)
{
  infinite_trace_explainer_deinit((InfiniteTraceExplainer_ptr)object);
  MMfree(object);
}
void infinite_trace_compact_finalize(Object_ptr object, void*)
{
  infinite_trace_compact_deinit((InfiniteTraceCompact_ptr)object);
  MMfree(object);
}
void infinite_trace_table_finalize(Object_ptr object, void*)
{
  infinite_trace_table_deinit((InfiniteTraceTable_ptr)object);
  MMfree(object);
}
void timed_trace_explainer_finalize(Object_ptr object, void*)
{
  timed_trace_explainer_deinit((TimedTraceExplainer_ptr)object);
  MMfree(object);
}
void timed_trace_compact_finalize(Object_ptr object, void*)
{
  timed_trace_compact_deinit((TimedTraceCompact_ptr)object);
  MMfree(object);
}
void timed_trace_table_finalize(Object_ptr object, void*)
{
  timed_trace_table_deinit((TimedTraceTable_ptr)object);
  MMfree(object);
}

void replace_plugins(TarvoEnv_ptr env, bool timed)
{
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  struct Entry {
    const char* key;
    TracePlugin_ptr plugin;
  };
  // All seven plug-ins are built before any slot is touched. Each one is then either handed to the
  // trace manager or destroyed in the loop below.
  const Entry entries[] = {
      {"env_trace_explainer_changes_only",
       timed ? TimedTraceExplainer_create(true) : InfiniteTraceExplainer_create(true)},
      {"env_trace_explainer", timed ? TimedTraceExplainer_create(false) : InfiniteTraceExplainer_create(false)},
      {"env_trace_xml_dumper", timed ? TimedTraceXmlDumper_create(false) : InfiniteTraceXmlDumper_create(false)},
      {"env_trace_embedded_xml_dumper",
       timed ? TimedTraceXmlDumper_create(true) : InfiniteTraceXmlDumper_create(true)},
      {"env_trace_table_column",
       timed ? TimedTraceTable_create(TRACE_TABLE_TYPE_COLUMN) : InfiniteTraceTable_create(TRACE_TABLE_TYPE_COLUMN)},
      {"env_trace_table_row",
       timed ? TimedTraceTable_create(TRACE_TABLE_TYPE_ROW) : InfiniteTraceTable_create(TRACE_TABLE_TYPE_ROW)},
      {"env_trace_compact", timed ? TimedTraceCompact_create() : InfiniteTraceCompact_create()},
  };
  for (const Entry& e : entries) {
    // A plug-in the environment has no key for has no slot to replace, so the new one is released
    // at once.
    if (traces == nullptr || !TarvoEnv_has_value(env, e.key)) {
      TracePlugin_destroy(e.plugin);
      continue;
    }
    // The environment holds the index plus one in the pointer word: a stored 1 means slot 0.
    const int index = (int)(intptr_t)TarvoEnv_get_value(env, e.key) - 1;
    // The old plug-in is fetched before the slot is overwritten and destroyed after it, so the
    // manager does not hold a destroyed plug-in in between.
    TracePlugin_ptr old = TraceMgr_get_plugin_at_index(traces, index);
    TraceMgr_set_plugin_at_index(traces, index, e.plugin);
    if (old != nullptr) TracePlugin_destroy(old);
  }
}

Trace_ptr read_with(TraceXmlLoader_ptr loader, SexpFsm_ptr fsm)
{
  // The loader is needed for this one load and is destroyed whatever the outcome; the trace, or
  // null on failure, goes to the caller.
  Trace_ptr t = TraceLoader_load_trace(loader, SexpFsm_get_symb_table(fsm), SexpFsm_get_symbols_list(fsm));
  TraceXmlLoader_destroy(loader);
  return t;
}

}  // namespace

void infinite_trace_explainer_init(InfiniteTraceExplainer_ptr self, bool changes_only)
{
  trace_explainer_init(self, changes_only);
  // Needs the core initialisation before it, as set_info saves the hook that was installed there.
  set_info(self, &g_explainer_info, infinite_trace_print_trace_info);
  self->finalize = infinite_trace_explainer_finalize;
}
void infinite_trace_explainer_deinit(InfiniteTraceExplainer_ptr self) { trace_explainer_deinit(self); }
void infinite_trace_compact_init(InfiniteTraceCompact_ptr self)
{
  trace_compact_init(self);
  // The core's header hook is kept, so the compact form does not list the diverging symbols; the
  // table form below does the same.
  self->finalize = infinite_trace_compact_finalize;
}
void infinite_trace_compact_deinit(InfiniteTraceCompact_ptr self) { trace_compact_deinit(self); }
void infinite_trace_table_init(InfiniteTraceTable_ptr self, int style)
{
  trace_table_init(self, style);
  self->finalize = infinite_trace_table_finalize;
}
void infinite_trace_table_deinit(InfiniteTraceTable_ptr self) { trace_table_deinit(self); }

void timed_trace_explainer_init(TimedTraceExplainer_ptr self, bool changes_only)
{
  infinite_trace_explainer_init(self, changes_only);
  // Only the transition hook and the finalizer differ from the infinite explainer, whose header
  // with the diverging symbols is kept. The finalizer is set last because the base initialisation
  // sets its own.
  self->print_transition = timed_trace_explainer_print_transition;
  self->finalize = timed_trace_explainer_finalize;
}
void timed_trace_explainer_deinit(TimedTraceExplainer_ptr self) { infinite_trace_explainer_deinit(self); }
void timed_trace_compact_init(TimedTraceCompact_ptr self)
{
  infinite_trace_compact_init(self);
  self->print_transition = timed_trace_compact_print_transition;
  self->finalize = timed_trace_compact_finalize;
}
void timed_trace_compact_deinit(TimedTraceCompact_ptr self) { infinite_trace_compact_deinit(self); }
void timed_trace_table_init(TimedTraceTable_ptr self, int style)
{
  infinite_trace_table_init(self, style);
  self->print_transition = timed_trace_table_print_transition;
  self->finalize = timed_trace_table_finalize;
}
void timed_trace_table_deinit(TimedTraceTable_ptr self) { infinite_trace_table_deinit(self); }

TracePlugin_ptr InfiniteTraceExplainer_create(bool changes_only)
{
  InfiniteTraceExplainer_ptr self = ALLOC(InfiniteTraceExplainer_TAG, 1);
  infinite_trace_explainer_init(self, changes_only);
  return self;
}
TracePlugin_ptr InfiniteTraceCompact_create(void)
{
  InfiniteTraceCompact_ptr self = ALLOC(InfiniteTraceCompact_TAG, 1);
  infinite_trace_compact_init(self);
  return self;
}
TracePlugin_ptr InfiniteTraceTable_create(int style)
{
  InfiniteTraceTable_ptr self = ALLOC(InfiniteTraceTable_TAG, 1);
  infinite_trace_table_init(self, style);
  return self;
}
TracePlugin_ptr InfiniteTraceXmlDumper_create(bool embedded)
{
  // The core's dumper with its header hook replaced, not a subclass, so it keeps the core's
  // finalizer and needs no destroy function here.
  return set_info(TraceXmlDumper_create(embedded), &g_xml_info, infinite_trace_xml_dumper_print_trace_info);
}
TracePlugin_ptr TimedTraceExplainer_create(bool changes_only)
{
  TimedTraceExplainer_ptr self = ALLOC(TimedTraceExplainer_TAG, 1);
  timed_trace_explainer_init(self, changes_only);
  return self;
}
TracePlugin_ptr TimedTraceCompact_create(void)
{
  TimedTraceCompact_ptr self = ALLOC(TimedTraceCompact_TAG, 1);
  timed_trace_compact_init(self);
  return self;
}
TracePlugin_ptr TimedTraceTable_create(int style)
{
  TimedTraceTable_ptr self = ALLOC(TimedTraceTable_TAG, 1);
  timed_trace_table_init(self, style);
  return self;
}
void InfiniteTraceExplainer_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void InfiniteTraceCompact_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void InfiniteTraceTable_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void TimedTraceExplainer_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void TimedTraceCompact_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void TimedTraceTable_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }
TracePlugin_ptr TimedTraceXmlDumper_create(bool embedded)
{
  TracePlugin_ptr p = InfiniteTraceXmlDumper_create(embedded);
  // Set on top of the infinite dumper, so a timed document carries both the diverging symbols and
  // the transitions.
  p->print_transition = timed_trace_xml_dumper_print_transition;
  return p;
}

TraceXmlLoader_ptr InfiniteTraceXmlLoader_create(const char* path, bool halt_if_undef, bool halt_if_wrong_section)
{
  TraceXmlLoader_ptr self = TraceXmlLoader_create(path, halt_if_undef, halt_if_wrong_section);
  // The core loader asks these two about tags it does not know and gets the trace to fill from the
  // third, so its own parsing stays as it is.
  self->try_handle_invalid_tag_begin = infinite_tag_begin;
  self->try_handle_invalid_tag_end = infinite_tag_end;
  self->create_trace = make_infinite;
  return self;
}

TraceXmlLoader_ptr TimedTraceXmlLoader_create(const char* path, bool halt_if_undef, bool halt_if_wrong_section)
{
  // The record grows by the timed fields; the base's slots stay valid.
  TraceXmlLoader_ptr base = TraceXmlLoader_create(path, halt_if_undef, halt_if_wrong_section);
  // The block may move, so base must not be used after this line. The added fields hold no defined
  // values yet: two are set here, and timed_load sets those and the remaining ones before a tag is
  // read.
  auto self = (TimedLoader_ptr)MMrealloc(base, sizeof(TimedTraceXmlLoader_TAG));
  self->current_time = nullptr;
  self->transition_id = -1;
  self->try_handle_invalid_tag_begin = timed_tag_begin;
  self->try_handle_invalid_tag_end = timed_tag_end;
  self->create_trace = make_timed;
  // timed_load calls the core's load itself and completes the last step afterwards, which the tag
  // hooks alone cannot do.
  self->load = timed_load;
  return self;
}

void TimedTrace_print_transition_line(const TracePlugin_ptr plugin, unsigned i)
{
  Transition tr;
  // The result is dropped: whether an interval section may follow is of no interest to a caller
  // that wants the line alone.
  print_transition_line(plugin, i, tr);
}

// The core's plug-ins and their keys must be registered beforehand; without them the new plug-ins
// are destroyed and nothing is replaced.
void InfiniteTracePkg_init(TarvoEnv_ptr env) { replace_plugins(env, false); }
void InfiniteTracePkg_quit(TarvoEnv_ptr) {}
// Takes the same slots as InfiniteTracePkg_init, so the later of the two calls decides which
// printers an environment uses.
void TimedTracePkg_init(TarvoEnv_ptr env) { replace_plugins(env, true); }
void TimedTracePkg_quit(TarvoEnv_ptr) {}

Trace_ptr InfiniteTracePkg_read_trace(TarvoEnv_ptr, SexpFsm_ptr fsm, const char* path, bool halt_if_undef,
                                      bool halt_if_wrong_section)
{
  return read_with(InfiniteTraceXmlLoader_create(path, halt_if_undef, halt_if_wrong_section), fsm);
}

Trace_ptr TimedTracePkg_read_trace(TarvoEnv_ptr, SexpFsm_ptr fsm, const char* path, bool halt_if_undef,
                                   bool halt_if_wrong_section)
{
  // The environment argument is not used: timed_load takes it from the symbol table of the given
  // machine.
  return read_with(TimedTraceXmlLoader_create(path, halt_if_undef, halt_if_wrong_section), fsm);
}
