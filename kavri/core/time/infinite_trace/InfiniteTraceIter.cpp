// Iterators of infinite traces. The relations of the diverging symbols are
// evaluated by the infinite-trace evaluator in the previous step's values.
#include "kavri/core/time/infinite_trace/InfiniteTraceIter.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"

namespace {

ExprMgr_ptr exprs_of(InfiniteTrace_ptr t)
{
  return (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(t)), ENV_EXPR_MANAGER);
}

[[noreturn]] void invalid(const char* what, int type)
{
  printf(what, type);
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "sum_loop_increments");
  exit(4);
}

// The value of e in the context (a valuation), by the evaluator over the
// trace's symbol table.
node_ptr evaluate(InfiniteTraceEval_ptr eval, InfiniteTrace_ptr t, node_ptr e, hash_ptr context)
{
  if (e == nullptr) return nullptr;
  BaseEvaluator_set_context(eval, Trace_get_symb_table(TRACE(t)), context);
  node_ptr r = BaseEvaluator_evaluate(eval, e);
  BaseEvaluator_set_context(eval, Trace_get_symb_table(TRACE(t)), nullptr);
  return r;
}

// The valuation of `step` without its diverging symbols: frozen variables
// (also as next), the non-diverging state variables with their next values
// from the following step, the inputs that lead out of the step (stored in
// the following step) and the rigid-function values.
hash_ptr plain_valuation(InfiniteTrace_ptr t, TraceIter step)
{
  hash_ptr v = new_assoc();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(t)), ENV_NODE_MGR);
  TraceIter next = TraceIter_get_next(step);
  NodeList_ptr symbols = Trace_get_symbols(TRACE(t));
  NODE_LIST_FOREACH(symbols, li)
  {
    auto s = (node_ptr)NodeList_get_elem_at(symbols, li);
    const TraceSectionMask section = 1u << Trace_symbol_get_section(TRACE(t), s);
    if (section == TRACE_ITER_F_VARS) {
      node_ptr val = Trace_step_get_value(TRACE(t), step, s);
      insert_assoc(v, s, val);
      insert_assoc(v, NodeMgr_find_node(nodes, NEXT, s, nullptr), val);
    } else if (section == TRACE_ITER_S_VARS && !NodeList_belongs_to(t->diverging, s)) {
      insert_assoc(v, s, Trace_step_get_value(TRACE(t), step, s));
      if (next != nullptr) insert_assoc(v, NodeMgr_find_node(nodes, NEXT, s, nullptr), Trace_step_get_value(TRACE(t), next, s));
    } else if (section == TRACE_ITER_I_VARS && next != nullptr) {
      insert_assoc(v, s, Trace_step_get_value(TRACE(t), next, s));
    }
  }
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(TRACE(t));
  NODE_LIST_FOREACH(rigid, li)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, li);
    insert_assoc(v, car(eq), cdr(eq));
  }
  NodeList_destroy(rigid);
  return v;
}

// The valuation of `step`, the relations of the diverging symbols evaluated
// in the valuation of the previous step (or, for the first step, in the
// step's own values).
hash_ptr valuation(InfiniteTraceEval_ptr eval, InfiniteTrace_ptr t, TraceIter step, hash_ptr previous)
{
  hash_ptr v = plain_valuation(t, step);
  // The step's own context is read before any diverging symbol enters it.
  hash_ptr context = previous != nullptr ? previous : v;
  std::vector<std::pair<node_ptr, node_ptr>> diverging;
  NodeList_ptr div = t->diverging;
  NODE_LIST_FOREACH(div, li)
  {
    auto d = (node_ptr)NodeList_get_elem_at(div, li);
    diverging.emplace_back(d, evaluate(eval, t, Trace_step_get_value(TRACE(t), step, d), context));
  }
  for (auto& dv : diverging) insert_assoc(v, dv.first, dv.second);
  return v;
}

}  // namespace

InfiniteTraceIter* InfiniteTraceEval_first_iter(InfiniteTraceEval_ptr eval, InfiniteTrace_ptr trace)
{
  auto* self = new InfiniteTraceIter();
  self->trace = trace;
  self->step = Trace_first_iter(TRACE(trace));
  self->loop_start = nullptr;
  for (TraceIter s = self->step; !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    if (Trace_step_is_loopback(TRACE(trace), s)) {
      self->loop_start = s;
      break;
    }
  }
  self->values = valuation(eval, trace, self->step, nullptr);
  return self;
}

void InfiniteTraceIter_destroy(InfiniteTraceIter* self)
{
  if (self->values != nullptr) free_assoc(self->values);
  delete self;
}

bool InfiniteTraceIter_is_end(const InfiniteTraceIter* self) { return self->step == nullptr; }

void InfiniteTraceIter_next(InfiniteTraceIter* self, InfiniteTraceEval_ptr eval)
{
  if (self->step == nullptr) return;
  TraceIter next = TraceIter_get_next(self->step);
  // After the last step of a lasso the loop start comes again.
  if (next == nullptr) next = self->loop_start;
  if (next == nullptr) {
    free_assoc(self->values);
    self->values = nullptr;
    self->step = nullptr;
    return;
  }
  hash_ptr v = valuation(eval, self->trace, next, self->values);
  free_assoc(self->values);
  self->values = v;
  self->step = next;
}

bool InfiniteTraceIter_is_first_loop_step(const InfiniteTraceIter* self)
{
  if (self->loop_start == nullptr || self->step == nullptr) return false;
  return TraceIter_get_prev(self->step) == self->loop_start;
}

node_ptr InfiniteTraceIter_get_val(const InfiniteTraceIter* self, node_ptr expr)
{
  if (self->values == nullptr) return nullptr;
  return (node_ptr)find_assoc(self->values, expr);
}

node_ptr InfiniteTraceIter_get_sexp(const InfiniteTraceIter* self, TraceSectionMask mask)
{
  Trace_ptr t = TRACE(self->trace);
  ExprMgr_ptr x = exprs_of(self->trace);
  SymbTable_ptr st = Trace_get_symb_table(t);
  node_ptr r = ExprMgr_true(x);
  if (self->step == nullptr) return r;
  TraceStepIter it;
  node_ptr s, v;
  TRACE_STEP_FOREACH(t, self->step, mask, it, s, v)
  {
    // A diverging symbol stores a relation: its value is the valuation's.
    if (NodeList_belongs_to(self->trace->diverging, s)) v = InfiniteTraceIter_get_val(self, s);
    if (v != nullptr) r = ExprMgr_and(x, r, ExprMgr_equal(x, s, v, st));
  }
  return r;
}

int InfiniteTraceIter_get_step_idx(const InfiniteTraceIter* self)
{
  if (self->step == nullptr) return (int)Trace_get_length(TRACE(self->trace)) + 1;
  int n = 1;
  for (TraceIter s = TraceIter_get_prev(self->step); s != nullptr; s = TraceIter_get_prev(s)) ++n;
  return n;
}

TraceIter InfiniteTraceIter_get_step(const InfiniteTraceIter* self) { return self->step; }

InfiniteTrace_ptr InfiniteTraceIter_get_trace(const InfiniteTraceIter* self) { return self->trace; }

InfiniteTraceIter* InfiniteTraceIter_copy(const InfiniteTraceIter* self)
{
  auto* copy = new InfiniteTraceIter(*self);
  if (self->values != nullptr) copy->values = copy_assoc(self->values);
  return copy;
}

InfiniteTraceSymbLoopIter* InfiniteTraceIter_move_to_symb_loop_iter(InfiniteTraceEval_ptr eval, InfiniteTraceIter** from,
                                                                   node_ptr loop_idx)
{
  auto* self = new InfiniteTraceSymbLoopIter();
  self->values = (*from)->values;
  self->trace = (*from)->trace;
  self->step = (*from)->step;
  self->loop_start = (*from)->loop_start;
  self->loop_idx = loop_idx;
  // The valuation is the new iterator's now.
  delete *from;
  *from = nullptr;
  if (self->loop_start == nullptr || self->values == nullptr) return self;
  ExprMgr_ptr x = exprs_of(self->trace);
  NodeList_ptr div = self->trace->diverging;
  NODE_LIST_FOREACH(div, li)
  {
    auto d = (node_ptr)NodeList_get_elem_at(div, li);
    node_ptr sum = ExprMgr_number(x, 0);
    // One loop turn: the steps after the loop start up to the last one.
    for (TraceIter s = TraceIter_get_next(self->loop_start); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
      node_ptr r = Trace_step_get_value(TRACE(self->trace), s, d);
      if (r == d) continue;
      if (r == nullptr || (node_get_type(r) != PLUS && node_get_type(r) != MINUS)) {
        if (r != nullptr && (node_get_type(r) == DOT || node_get_type(r) == ATOM)) {
          invalid("unhandled variable in recurrence relation: %d", node_get_type(r));
        }
        invalid("unhandled operator in recurrence relation: %d", r != nullptr ? node_get_type(r) : 0);
      }
      if (car(r) != d && cdr(r) != d) invalid("unhandled operator in recurrence relation: %d", node_get_type(r));
      // The increment, evaluated in the step's values (without the
      // diverging symbols).
      hash_ptr own = plain_valuation(self->trace, s);
      node_ptr e = evaluate(eval, self->trace, car(r) == d ? cdr(r) : car(r), own);
      free_assoc(own);
      sum = node_get_type(r) == PLUS ? ExprMgr_plus(x, sum, e) : ExprMgr_minus(x, sum, e);
    }
    auto d0 = (node_ptr)find_assoc(self->values, d);
    // In the normal form of the encoder behind the evaluator.
    node_ptr turn = TruxEnc_normalize_expr(eval->enc, sum);
    insert_assoc(self->values, d, ExprMgr_plus(x, ExprMgr_times(x, loop_idx, turn), d0));
  }
  return self;
}

void InfiniteTraceSymbLoopIter_next(InfiniteTraceSymbLoopIter* self, InfiniteTraceEval_ptr eval)
{
  if (self->step == nullptr) return;
  TraceIter next = TraceIter_get_next(self->step);
  if (next == nullptr) {
    free_assoc(self->values);
    self->values = nullptr;
    self->step = nullptr;
    return;
  }
  hash_ptr v = valuation(eval, self->trace, next, self->values);
  free_assoc(self->values);
  self->values = v;
  self->step = next;
}

bool InfiniteTraceSymbLoopIter_is_end(const InfiniteTraceSymbLoopIter* self) { return InfiniteTraceIter_is_end(self); }

node_ptr InfiniteTraceSymbLoopIter_get_val(const InfiniteTraceSymbLoopIter* self, node_ptr expr)
{
  return InfiniteTraceIter_get_val(self, expr);
}

node_ptr InfiniteTraceSymbLoopIter_get_sexp(const InfiniteTraceSymbLoopIter* self, TraceSectionMask mask)
{
  return InfiniteTraceIter_get_sexp(self, mask);
}

node_ptr InfiniteTraceSymbLoopIter_get_loop_idx_symb(const InfiniteTraceSymbLoopIter* self) { return self->loop_idx; }

int InfiniteTraceSymbLoopIter_get_step_idx(const InfiniteTraceSymbLoopIter* self)
{
  return InfiniteTraceIter_get_step_idx(self);
}

TraceIter InfiniteTraceSymbLoopIter_get_step(const InfiniteTraceSymbLoopIter* self) { return self->step; }

InfiniteTrace_ptr InfiniteTraceSymbLoopIter_get_trace(const InfiniteTraceSymbLoopIter* self) { return self->trace; }

void InfiniteTraceSymbLoopIter_destroy(InfiniteTraceSymbLoopIter* self)
{
  if (self->values != nullptr) free_assoc(self->values);
  delete self;
}
