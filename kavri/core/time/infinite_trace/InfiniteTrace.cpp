// Infinite traces over the base trace: the diverging list and the copy,
// concatenation and equality that know about it.
#include "kavri/core/time/infinite_trace/InfiniteTrace.h"

#include <cstdio>
#include <cstdlib>

#include "kavri/core/time/trace/TimedTrace.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/utils.h"

namespace {

[[noreturn]] void invalid_code(const char* func)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, func);
  exit(4);
}

// Installed as the trace's finalize method: members are released first, then the memory of the
// object itself.
void infinite_trace_finalize(Object_ptr object, void*)
{
  infinite_trace_deinit(INFINITE_TRACE(object));
  MMfree(object);
}

void infinite_trace_var_frame_finalize(Object_ptr object, void*)
{
  infinite_trace_var_frame_deinit((TraceVarFrame_ptr)object);
  MMfree(object);
}

}  // namespace

void infinite_trace_var_frame_init(TraceVarFrame_ptr f, Trace_ptr trace)
{
  trace_var_frame_init(f, trace);
  f->finalize = infinite_trace_var_frame_finalize;
}

void infinite_trace_var_frame_deinit(TraceVarFrame_ptr f) { trace_var_frame_deinit(f); }

TraceVarFrame_ptr InfiniteTraceVarFrame_create(Trace_ptr trace)
{
  auto f = (InfiniteTraceVarFrame_ptr)MMalloc(sizeof(InfiniteTraceVarFrame_TAG));
  infinite_trace_var_frame_init(f, trace);
  return f;
}

// Replaces the frame made by the base initialiser with one from the trace's own create_frame, so
// that the first step has the same frame type as later ones. It works only while the trace has a
// single frame, as the new one becomes both first and last and links to others aren't carried
// over.
void infinite_trace_init_initial_frame(InfiniteTrace_ptr self)
{
  TraceVarFrame_ptr f = self->create_frame(TRACE(self));
  f->own_defines = self->first_frame->own_defines;
  Object_destroy(OBJECT(self->first_frame), nullptr);
  self->first_frame = self->last_frame = f;
}

void infinite_trace_init(InfiniteTrace_ptr self, SymbTable_ptr st, const char* desc, TraceType type,
                         NodeList_ptr symbols, NodeList_ptr diverging, bool is_volatile, bool allow_bits,
                         Trace_create_frame_method frame)
{
  trace_init(TRACE(self), st, desc, type, symbols, is_volatile, allow_bits);
  self->finalize = infinite_trace_finalize;
  self->kind = TRACE_KIND_INFINITE;
  self->equals = infinite_trace_equals;
  // Has to be set before the initial frame is replaced below. A derived trace passes its own frame
  // creator; null selects the infinite one.
  self->create_frame = frame != nullptr ? frame : InfiniteTraceVarFrame_create;
  self->diverging = NodeList_create();
  if (diverging != nullptr) {
    // The symbols are copied one by one into a list this trace owns, which removes duplicates and
    // leaves the caller's list with the caller.
    NODE_LIST_FOREACH(diverging, it) infinite_trace_add_diverging_symbol(self, (node_ptr)NodeList_get_elem_at(diverging, it));
  }
  infinite_trace_init_initial_frame(self);
  Trace_freeze(TRACE(self));
}

void infinite_trace_deinit(InfiniteTrace_ptr self)
{
  NodeList_destroy(self->diverging);
  trace_deinit(TRACE(self));
}

InfiniteTrace_ptr InfiniteTrace_create(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                                       NodeList_ptr diverging, bool is_volatile, bool allow_bits)
{
  auto self = (InfiniteTrace_ptr)MMalloc(sizeof(InfiniteTrace_TAG));
  infinite_trace_init(self, st, desc, type, symbols, diverging, is_volatile, allow_bits, nullptr);
  return self;
}

void InfiniteTrace_destroy(InfiniteTrace_ptr self) { Trace_destroy(TRACE(self)); }

// Hands out the trace's own list, not a copy, so callers must not destroy it.
NodeList_ptr InfiniteTrace_get_diverging_symbs(const InfiniteTrace_ptr self) { return self->diverging; }

void infinite_trace_add_diverging_symbol(InfiniteTrace_ptr self, node_ptr symbol)
{
  if (!NodeList_belongs_to(self->diverging, symbol)) NodeList_append(self->diverging, symbol);
}

void infinite_trace_copy(const Trace_ptr from, Trace_ptr to, TraceIter until,
                         void (*step_hook)(TraceIter src, TraceIter dst))
{
  Trace_thaw(to);
  TraceIter dst = Trace_first_iter(to);
  for (TraceIter src = Trace_first_iter(from); !TraceIter_is_end(src); src = TraceIter_get_next(src)) {
    // The target already has its first step, so steps are appended from the second one on: a
    // source of three steps causes two appends.
    if (src != Trace_first_iter(from)) dst = Trace_append_step(to);
    TraceStepIter it;
    node_ptr symb, value;
    TRACE_STEP_FOREACH(from, src, TRACE_ITER_ALL, it, symb, value) Trace_step_put_value(to, dst, symb, value);
    // The hook runs once the step's values are in place, so it can add to them or read them.
    if (step_hook != nullptr) step_hook(src, dst);
    // The step given by until is itself copied. If no step matches it, the whole trace is copied.
    if (src == until) break;
  }
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(from);
  NODE_LIST_FOREACH(rigid, it)
  {
    // Each entry is a pair with the function in its car and its value in its cdr; the list itself
    // must be destroyed here.
    node_ptr eq = (node_ptr)NodeList_get_elem_at(rigid, it);
    Trace_rigidfunctions_put_value(to, car(eq), cdr(eq));
  }
  NodeList_destroy(rigid);
  Trace_freeze(to);
  // Loopback marks are copied in a second pass over the frozen target. Both iterators advance
  // together, and the pass ends at until like the first one.
  dst = Trace_first_iter(to);
  for (TraceIter src = Trace_first_iter(from); !TraceIter_is_end(src) && !TraceIter_is_end(dst);
       src = TraceIter_get_next(src), dst = TraceIter_get_next(dst)) {
    if (Trace_step_is_loopback(from, src)) Trace_step_copy_loopback(to, dst, true);
    if (src == until) break;
  }
}

InfiniteTrace_ptr InfiniteTrace_copy(const InfiniteTrace_ptr self, TraceIter until, bool is_volatile)
{
  // A timed trace has its own copy routine; going on here would turn it into a plain infinite
  // trace.
  if (self->kind == TRACE_KIND_TIMED) return INFINITE_TRACE(TimedTrace_copy((TimedTrace_ptr)self, until, is_volatile));
  InfiniteTrace_ptr copy = InfiniteTrace_create(self->st, self->desc, (TraceType)self->type, self->symbols,
                                                self->diverging, is_volatile, self->allow_bits);
  infinite_trace_copy(TRACE(self), TRACE(copy), until, nullptr);
  return copy;
}

InfiniteTrace_ptr InfiniteTrace_concat(InfiniteTrace_ptr a, InfiniteTrace_ptr* b)
{
  // Steps added after a loop would have no place in the infinite word, so this ends the process.
  if (Trace_has_loopback(TRACE(a))) {
    printf("can not append steps to an InfiniteTrace with a loop");
    invalid_code(__func__);
  }
  NODE_LIST_FOREACH((*b)->diverging, it)
  {
    // The diverging symbols of b must all be known to a. With {t, x} in a, a b with {t} is
    // accepted, while {t, y} ends the process.
    if (!NodeList_belongs_to(a->diverging, NodeList_get_elem_at((*b)->diverging, it))) invalid_code(__func__);
  }
  Trace_ptr other = TRACE(*b);
  // The steps of b are taken over and the caller's pointer is cleared, so b must not be used
  // afterwards.
  Trace_concat(TRACE(a), &other);
  *b = nullptr;
  Trace_freeze(TRACE(a));
  return a;
}

bool infinite_trace_equals(const Trace_ptr a, const Trace_ptr b)
{
  if (!trace_base_equals(a, b)) return false;
  NodeList_ptr da = INFINITE_TRACE(a)->diverging, db = INFINITE_TRACE(b)->diverging;
  // Neither list holds duplicates, so equal lengths and one-way containment prove the sets equal
  // whatever their order: [t, x] matches [x, t].
  if (NodeList_get_length(da) != NodeList_get_length(db)) return false;
  NODE_LIST_FOREACH(da, it)
  {
    if (!NodeList_belongs_to(db, NodeList_get_elem_at(da, it))) return false;
  }
  return true;
}
