/*
 * Prints a trace of the twin plant step by step, each step's inputs before its state. The
 * initialiser hooks the printing action and the finalizer into the generic trace plug-in; the
 * action then builds one sorted symbol list per trace section and walks the requested range of
 * steps, printing values through those lists. The order comes from a quicksort on names without
 * their twin tag, followed by a pass that puts the left copy first.
 */
#include "rilm/core/diag/TraceDiag.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rilm/core/diag/diagUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/utils.h"

namespace {

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  // The printer's text is copied and freed here; a null text counts as the empty string.
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

TarvoEnv_ptr env_of_trace(Trace_ptr trace) { return EnvObject_get_environment(ENV_OBJECT(trace)); }

// The visible symbols of the trace in the sections of `mask`, sorted.
NodeList_ptr section_symbols(TracePlugin_ptr self, TraceSectionMask mask)
{
  TarvoEnv_ptr env = env_of_trace(self->trace);
  NodeList_ptr list = NodeList_create();
  // A mask of 0 gives an empty list, so no combined defines are printed when defines are off. The
  // caller destroys the returned list.
  if (mask != 0) {
    TraceSymbolsIter it;
    node_ptr sym;
    TRACE_SYMBOLS_FOREACH(self->trace, mask, it, sym)
    {
      if (trace_plugin_is_visible_symbol(self, sym)) NodeList_append(list, sym);
    }
  }
  NodeList_ptr sorted = sort_symblist(env, list);
  NodeList_destroy(list);
  return sorted;
}

// Prints the list's assignments of a step; the number printed.
int print_values(TracePlugin_ptr self, NodeList_ptr list, TraceIter step)
{
  int n = 0;
  NODE_LIST_FOREACH(list, it)
  {
    node_ptr s = (node_ptr)NodeList_get_elem_at(list, it);
    node_ptr v = Trace_step_get_value(self->trace, step, s);
    // A symbol without a value at this step is not counted, so a result of 0 tells the action that
    // no input was printed.
    if (v == nullptr) continue;
    TracePlugin_print_assignment(self, s, v);
    ++n;
  }
  return n;
}

void trace_diag_finalize(Object_ptr object, void*)
{
  trace_diag_deinit((TraceDiag_ptr)object);
  MMfree(object);
}

}  // namespace

TraceDiag_ptr TraceDiag_create()
{
  TraceDiag_ptr self = ALLOC(TraceDiag_TAG, 1);
  trace_diag_init(self);
  return self;
}

void trace_diag_init(TraceDiag_ptr self)
{
  trace_plugin_init(self, "DIAG TRACE - prints twin plant traces");
  // Set after the base initialiser, so that these two hooks are the ones left in place.
  self->finalize = trace_diag_finalize;
  self->action = trace_diag_action;
}

void trace_diag_deinit(TraceDiag_ptr self) { trace_plugin_deinit(self); }

int trace_diag_action(const TracePlugin_ptr self)
{
  TraceOpt_ptr opt = self->opt;
  OStream_ptr out = TraceOpt_output_stream(opt);
  const bool defines = TraceOpt_show_defines(opt);
  NodeList_ptr combined = section_symbols(self, defines ? TRACE_ITER_SI_DEFINES : 0);
  NodeList_ptr inputs = section_symbols(self, defines ? TRACE_ITER_I_SYMBOLS : TRACE_ITER_I_VARS);
  NodeList_ptr states = section_symbols(self, defines ? TRACE_ITER_SF_SYMBOLS : TRACE_ITER_SF_VARS);
  TraceIter step, stop;
  unsigned first_no;
  trace_plugin_get_range(self, &step, &first_no, &stop);
  const unsigned from = TraceOpt_from_here(opt);
  unsigned counter = from != 0 ? from : 1;
  OStream_inc_indent_size(out);
  for (; step != stop && step != nullptr; step = TraceIter_get_next(step)) {
    // Must come before the step's first print_values, which reads the defines' values from the
    // trace.
    if (defines) trace_step_evaluate_defines(self->trace, step);
    print_values(self, combined, step);
    OStream_printf(out, "--On input:\n");
    if (print_values(self, inputs, step) == 0) OStream_printf(out, "<Unchanged>\n");
    if (Trace_step_is_loopback(self->trace, step)) OStream_printf(out, "-- Loop starts here\n");
    // Printed numbers are one below the counter: with a start of 3, the first step is shown as
    // state 2 and the next as going to state 3.
    if (counter == from) {
      OStream_printf(out, "--State %d:\n", (int)counter - 1);
    } else {
      OStream_printf(out, "''Goes to state %d:\n", (int)counter - 1);
    }
    print_values(self, states, step);
    ++counter;
  }
  OStream_dec_indent_size(out);
  NodeList_destroy(combined);
  NodeList_destroy(inputs);
  NodeList_destroy(states);
  return 0;
}

bool qs_less_equal(TarvoEnv_ptr env, node_ptr a, node_ptr b)
{
  // Twins count as equal in both directions. Two tagged names are compared without their tags, so
  // twin_R.a sorts before twin_L.b; if either has no tag, the full names are compared.
  if (a == b || names_are_twins(env, a, b, false)) return true;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  if (get_twin_tag(a) != nullptr && get_twin_tag(b) != nullptr) {
    return printed(env, strip_twin_tag(nodes, a)) <= printed(env, strip_twin_tag(nodes, b));
  }
  return printed(env, a) <= printed(env, b);
}

void qs_sort(TarvoEnv_ptr env, node_ptr* v, int first, int last)
{
  // Both bounds are inclusive. The left part is sorted by recursion, the right part by the next
  // round of this loop.
  while (first < last) {
    node_ptr pivot = v[last];
    int i = first;
    for (int j = first; j < last; ++j) {
      if (qs_less_equal(env, v[j], pivot)) {
        std::swap(v[i], v[j]);
        ++i;
      }
    }
    // Entries from first to i - 1 are now not above the pivot and those from i to last - 1 are, so
    // this swap gives the pivot its final place.
    std::swap(v[i], v[last]);
    qs_sort(env, v, first, i - 1);
    first = i + 1;
  }
}

NodeList_ptr sort_symblist(TarvoEnv_ptr env, NodeList_ptr symbols)
{
  std::vector<node_ptr> v;
  NODE_LIST_FOREACH(symbols, it) v.push_back((node_ptr)NodeList_get_elem_at(symbols, it));
  if (v.size() >= 2) {
    qs_sort(env, v.data(), 0, (int)v.size() - 1);
    node_ptr right = diag_twin_tag(env, false);
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      // The sort may leave a pair as twin_R.a, twin_L.a, since twins compare as equal; the swap
      // makes it twin_L.a, twin_R.a.
      if (names_are_twins(env, v[i], v[i + 1], false) && get_twin_tag(v[i]) == right) std::swap(v[i], v[i + 1]);
    }
  }
  NodeList_ptr out = NodeList_create();
  for (node_ptr n : v) NodeList_append(out, n);
  return out;
}
