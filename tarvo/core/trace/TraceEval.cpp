// Values of defines in trace steps, computed from the variables with the
// trace manager's evaluator, and trace labels ("trace.state").
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"

namespace {

TarvoEnv_ptr env_of(const Trace_ptr t) { return EnvObject_get_environment(ENV_OBJECT(t)); }

// The values a step's defines are computed from: current values from the
// step, next values and inputs from its successor, frozen values and rigid
// functions for all.
hash_ptr build_env(Trace_ptr trace, TraceIter step) {
  // The caller owns the returned table and must free it with free_assoc, once the evaluator no
  // longer has it as its context.
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(trace), ENV_NODE_MGR);
  hash_ptr env = new_assoc();
  TraceIter next = TraceIter_get_next(step);
  TraceSymbolsIter it;
  node_ptr s;
  TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_F_VARS, it, s) {
    node_ptr v = Trace_step_get_value(trace, step, s);
    insert_assoc(env, s, v);
    // A frozen variable has the same value in the next state, so NEXT(s) is bound to v even when
    // the step has no successor. NEXT of a state variable, below, is bound just when there is one.
    insert_assoc(env, NodeMgr_find_node(nodes, NEXT, s, nullptr), v);
  }
  TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_S_VARS, it, s) {
    insert_assoc(env, s, Trace_step_get_value(trace, step, s));
    if (next != nullptr) insert_assoc(env, NodeMgr_find_node(nodes, NEXT, s, nullptr), Trace_step_get_value(trace, next, s));
  }
  if (next != nullptr) {
    // A step stores the inputs that led into it, so the inputs consumed when leaving this step are
    // found in its successor. At the last step input variables stay unbound.
    TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_I_VARS, it, s) insert_assoc(env, s, Trace_step_get_value(trace, next, s));
  }
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(trace);
  NODE_LIST_FOREACH(rigid, rit) {
    node_ptr eq = (node_ptr)NodeList_get_elem_at(rigid, rit);
    insert_assoc(env, car(eq), cdr(eq));
  }
  // This frees the list built for the loop; the table holds the two sides of each EQUAL, not the
  // list.
  NodeList_destroy(rigid);
  return env;
}

// A FAILURE node stands for an evaluation without a result, so it is treated like a missing value
// and is neither stored nor compared.
bool usable(node_ptr v) { return v != nullptr && node_get_type(v) != FAILURE; }

// Walks the defines of a step (section 4 in the step, sections 5 to 10 in
// its successor); `visit` gets the symbol, the step holding it and the value.
template <class F>
void walk_defines(Trace_ptr trace, TraceIter step, F&& visit) {
  TraceSymbolsIter it;
  node_ptr s;
  TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_S_DEFINES, it, s) visit(s, step);
  TraceIter next = TraceIter_get_next(step);
  // The last step has no outgoing transition, so its state defines are the last thing visited.
  if (next == nullptr) return;
  TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_TRANSITIONAL, it, s) visit(s, next);
}

// Fills in missing define values of one step; a null `only` selects every define. The environment
// is built once, before the walk, and holds variables and rigid functions, so values stored during
// the walk are not added to it.
void evaluate_step(Trace_ptr trace, TraceIter step, NodeList_ptr only) {
  BaseEvaluator_ptr ev = TraceMgr_get_evaluator(TraceMgr_of(env_of(trace)));
  SymbTable_ptr st = Trace_get_symb_table(trace);
  hash_ptr env = build_env(trace, step);
  BaseEvaluator_set_context(ev, st, env);
  walk_defines(trace, step, [&](node_ptr s, TraceIter holder) {
    if (only != nullptr && !NodeList_belongs_to(only, s)) return;
    // Values already present are kept, so running the evaluation again fills gaps without
    // overwriting anything.
    if (Trace_step_get_value(trace, holder, s) != nullptr) return;
    node_ptr v = BaseEvaluator_evaluate(ev, SymbTable_get_define_flatten_body(st, s));
    if (usable(v)) Trace_step_put_value(trace, holder, s, v);
  });
  // The evaluator belongs to the trace manager and outlives this call, so its context must be
  // cleared before the table is freed, or it would keep a dangling pointer.
  BaseEvaluator_set_context(ev, st, nullptr);
  free_assoc(env);
}

}  // namespace

void trace_step_evaluate_defines(Trace_ptr trace, TraceIter step) { evaluate_step(trace, step, nullptr); }

void Trace_Eval_evaluate_defines(Trace_ptr trace) {
  TraceIter step;
  TRACE_FOREACH(trace, step) evaluate_step(trace, step, nullptr);
}

// Defines outside the list are skipped in each step; a null list evaluates them all, as
// Trace_Eval_evaluate_defines does.
void Trace_Eval_evaluate_define_list(Trace_ptr trace, NodeList_ptr defines) {
  TraceIter step;
  TRACE_FOREACH(trace, step) evaluate_step(trace, step, defines);
}

// Recomputes the defines that have a stored value and appends one failure node per mismatch to
// `failures`. The walk goes on after a mismatch, so a single call collects them all. Nothing in
// the trace is changed.
bool trace_step_check_defines(Trace_ptr trace, TraceIter step, NodeList_ptr failures) {
  TarvoEnv_ptr tenv = env_of(trace);
  BaseEvaluator_ptr ev = TraceMgr_get_evaluator(TraceMgr_of(tenv));
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(tenv, ENV_WFF_PRINTER);
  ErrorMgr_ptr errmgr = ErrorMgr_of(tenv);
  SymbTable_ptr st = Trace_get_symb_table(trace);
  hash_ptr env = build_env(trace, step);
  BaseEvaluator_set_context(ev, st, env);
  bool ok = true;
  walk_defines(trace, step, [&](node_ptr s, TraceIter holder) {
    node_ptr stored = Trace_step_get_value(trace, holder, s);
    if (stored == nullptr) return;
    node_ptr v = BaseEvaluator_evaluate(ev, SymbTable_get_define_flatten_body(st, s));
    // Values are compared by node pointer, so two equal values match when they are the same shared
    // node. A define that cannot be evaluated is not counted as a mismatch.
    if (!usable(v) || v == stored) return;
    char* ss = sprint_node(printer, s);
    char* sv = sprint_node(printer, v);
    char* se = sprint_node(printer, stored);
    const char* cat = trace_symb_category_to_string(trace_section_to_category(Trace_symbol_get_section(trace, s)));
    std::string msg = std::string("Value mismatch for symbol ") + ss + " (" + cat + ") calculated: " + sv +
                      ", expected: " + se;
    free(ss);
    free(sv);
    free(se);
    NodeList_append(failures, ErrorMgr_failure_make(errmgr, msg.c_str(), 3, -1));
    ok = false;
  });
  BaseEvaluator_set_context(ev, st, nullptr);
  free_assoc(env);
  return ok;
}

/* --------------------------------------------------------------- labels */

TraceLabel TraceLabel_create(NodeMgr_ptr nodes, int trace_index, int state_index) {
  // Both indexes are zero-based inside the label, which is a DOT node over two NUMBER nodes.
  return NodeMgr_find_node(nodes, DOT, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(trace_index), nullptr),
                           NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(state_index), nullptr));
}

// strtol skips leading white space and accepts a sign. The text pointer moves past the number on
// success and stays put on failure.
static bool read_long(const char** p, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = strtol(*p, &end, 10);
  if (end == *p || errno == ERANGE || errno == EINVAL) return false;
  *p = end;
  *out = v;
  return true;
}

// Turns one-based text into a zero-based label: "2.3" gives trace 1, state 2. Negative states
// count from the end, so "1.-1" gives state -2, which TraceMgr_get_abs_index_from_label resolves
// to the last state. "1.0" parses to state -1, which TraceMgr_is_label_valid refuses.
TraceLabel TraceLabel_create_from_string(NodeMgr_ptr nodes, const char* text) {
  const char* p = text;
  long n = 0, m = 0;
  if (!read_long(&p, &n) || n < 0 || n > 2147483647L) return nullptr;
  while (*p == ' ') ++p;
  if (*p != '.') return nullptr;
  ++p;
  if (!read_long(&p, &m) || m < -2147483648L || m > 2147483647L) return nullptr;
  while (*p == ' ') ++p;
  // Anything left after the state number, apart from spaces, makes the whole text invalid.
  if (*p != '\0') return nullptr;
  return TraceLabel_create(nodes, (int)(n - 1), (int)(m - 1));
}

int TraceLabel_get_trace(TraceLabel label) { return node_get_int(car(label)); }
int TraceLabel_get_state(TraceLabel label) { return node_get_int(cdr(label)); }
