// Iterators of infinite traces. Relations are evaluated by substituting the
// previous value of the diverging symbol and folding constants.
#include "kavri/core/time/infinite_trace/InfiniteTraceIter.h"

#include <cstdio>
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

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

// The value of e with the diverging symbol d standing for `prev`.
node_ptr evaluate(InfiniteTrace_ptr t, node_ptr e, node_ptr d, node_ptr prev)
{
  if (e == d) return prev;
  ExprMgr_ptr x = exprs_of(t);
  if (e != nullptr && (node_get_type(e) == PLUS || node_get_type(e) == MINUS)) {
    node_ptr a = evaluate(t, car(e), d, prev), b = evaluate(t, cdr(e), d, prev);
    return node_get_type(e) == PLUS ? ExprMgr_plus(x, a, b) : ExprMgr_minus(x, a, b);
  }
  return e;
}

// The valuation of `step`, the diverging symbols from `previous` (or from the
// step's own values when there is none).
std::unordered_map<node_ptr, node_ptr>* valuation(InfiniteTrace_ptr t, TraceIter step,
                                                  const std::unordered_map<node_ptr, node_ptr>* previous)
{
  auto* v = new std::unordered_map<node_ptr, node_ptr>();
  TraceStepIter it;
  node_ptr s, val;
  TRACE_STEP_FOREACH(TRACE(t), step, TRACE_ITER_ALL, it, s, val) (*v)[s] = val;
  NodeList_ptr div = t->diverging;
  NODE_LIST_FOREACH(div, li)
  {
    auto d = (node_ptr)NodeList_get_elem_at(div, li);
    node_ptr rel = Trace_step_get_value(TRACE(t), step, d);
    node_ptr prev = previous != nullptr ? previous->at(d) : rel;
    if (previous != nullptr && previous->count(d) == 0) prev = nullptr;
    (*v)[d] = rel == nullptr ? nullptr : evaluate(t, rel, d, prev);
  }
  return v;
}

}  // namespace

InfiniteTraceIter* InfiniteTrace_first_iter(InfiniteTrace_ptr trace)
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
  self->values = valuation(trace, self->step, nullptr);
  self->loop_idx = nullptr;
  return self;
}

void InfiniteTraceIter_destroy(InfiniteTraceIter* self)
{
  delete self->values;
  delete self;
}

bool InfiniteTraceIter_is_end(const InfiniteTraceIter* self) { return self->step == nullptr; }

void InfiniteTraceIter_next(InfiniteTraceIter* self)
{
  if (self->step == nullptr) return;
  TraceIter next = TraceIter_get_next(self->step);
  // After the last step of a lasso the loop start comes again.
  if (next == nullptr) next = self->loop_start;
  if (next == nullptr) {
    delete self->values;
    self->values = nullptr;
    self->step = nullptr;
    return;
  }
  auto* v = valuation(self->trace, next, self->values);
  delete self->values;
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
  auto it = self->values->find(expr);
  return it != self->values->end() ? it->second : nullptr;
}

node_ptr InfiniteTraceIter_get_sexp(const InfiniteTraceIter* self, TraceSectionMask mask)
{
  Trace_ptr t = TRACE(self->trace);
  ExprMgr_ptr x = exprs_of(self->trace);
  SymbTable_ptr st = Trace_get_symb_table(t);
  node_ptr r = ExprMgr_true(x);
  NodeList_ptr symbols = Trace_get_symbols(t);
  NODE_LIST_FOREACH(symbols, li)
  {
    auto s = (node_ptr)NodeList_get_elem_at(symbols, li);
    if ((mask & (1u << Trace_symbol_get_section(t, s))) == 0) continue;
    node_ptr v = InfiniteTraceIter_get_val(self, s);
    if (v == nullptr) continue;
    r = ExprMgr_and(x, r, ExprMgr_equal(x, s, v, st));
  }
  return r;
}

InfiniteTraceIter* InfiniteTraceIter_move_to_symb_loop_iter(InfiniteTraceIter* self, node_ptr loop_idx)
{
  self->loop_idx = loop_idx;
  if (self->loop_start == nullptr) return self;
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
      node_ptr e = car(r) == d ? cdr(r) : car(r);
      sum = node_get_type(r) == PLUS ? ExprMgr_plus(x, sum, e) : ExprMgr_minus(x, sum, e);
    }
    node_ptr d0 = (*self->values)[d];
    (*self->values)[d] = ExprMgr_plus(x, ExprMgr_times(x, loop_idx, sum), d0);
  }
  return self;
}

void InfiniteTraceSymbLoopIter_next(InfiniteTraceIter* self)
{
  if (self->step == nullptr) return;
  TraceIter next = TraceIter_get_next(self->step);
  if (next == nullptr) {
    delete self->values;
    self->values = nullptr;
    self->step = nullptr;
    return;
  }
  auto* v = valuation(self->trace, next, self->values);
  delete self->values;
  self->values = v;
  self->step = next;
}
