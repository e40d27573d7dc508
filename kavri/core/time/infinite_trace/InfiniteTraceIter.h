// Walking an infinite trace step by step: each step's valuation gives every
// variable its value, with the diverging symbols evaluated from the
// relations stored in loop steps (d + e: e more than in the previous step).
// An iterator over a lasso never ends: after the last step it continues at
// the loop start.
// The symbolic loop iterator gives the diverging symbols in closed form
// over a loop index k: their value at that step in turn k.
#pragma once

#include "kavri/core/time/infinite_trace/InfiniteTrace.h"
#include "kavri/core/time/infinite_trace/InfiniteTraceEval.h"
#include "tarvo/core/utils/assoc.h"

// `values` is an assoc from expression to value (a symbol without value
// maps to null, which find_assoc does not tell from an absent key); it
// belongs to the iterator and is replaced at every advance.
struct InfiniteTraceIter {
  hash_ptr values;  // null at the end
  InfiniteTrace_ptr trace;
  TraceIter step;        // null at the end
  TraceIter loop_start;  // the first loopback step, or null
};

// The symbolic loop iterator: an iterator whose valuation gives every
// diverging symbol in closed form over the loop index.
struct InfiniteTraceSymbLoopIter : InfiniteTraceIter {
  node_ptr loop_idx;
};

// An iterator on the first step; the evaluator gives the diverging
// symbols' values.
InfiniteTraceIter* InfiniteTraceEval_first_iter(InfiniteTraceEval_ptr eval, InfiniteTrace_ptr trace);
void InfiniteTraceIter_destroy(InfiniteTraceIter* self);
void InfiniteTraceIter_next(InfiniteTraceIter* self, InfiniteTraceEval_ptr eval);
bool InfiniteTraceIter_is_end(const InfiniteTraceIter* self);
// Whether the iterator stands on the step after the loop start.
bool InfiniteTraceIter_is_first_loop_step(const InfiniteTraceIter* self);
node_ptr InfiniteTraceIter_get_val(const InfiniteTraceIter* self, node_ptr expr);
// The conjunction of symbol = value over the values the current step holds
// in the sections of `mask` (TRUE when there is none), a diverging symbol
// taking its value from the valuation: TRACE_ITER_SF_SYMBOLS gives the
// state of the step, TRACE_ITER_I_SYMBOLS its inputs and
// TRACE_ITER_COMBINATORIAL its combinatorial defines.
node_ptr InfiniteTraceIter_get_sexp(const InfiniteTraceIter* self, TraceSectionMask mask);
// The 1-based number of the current step (the trace's length plus one at
// the end), the step itself (null at the end) and the trace walked.
int InfiniteTraceIter_get_step_idx(const InfiniteTraceIter* self);
TraceIter InfiniteTraceIter_get_step(const InfiniteTraceIter* self);
InfiniteTrace_ptr InfiniteTraceIter_get_trace(const InfiniteTraceIter* self);
// A copy of the iterator and of its valuation.
InfiniteTraceIter* InfiniteTraceIter_copy(const InfiniteTraceIter* self);
// A symbolic loop iterator at the position of `*self`, which it takes over
// with its valuation (`*self` is released and set to null): every diverging
// symbol gets k * (sum of the loop turn's increments) + its value.
InfiniteTraceSymbLoopIter* InfiniteTraceIter_move_to_symb_loop_iter(InfiniteTraceEval_ptr eval, InfiniteTraceIter** self,
                                                                   node_ptr loop_idx);
// As for the iterator, except that the advance does not wrap around: after
// the last step the iterator is at the end.
void InfiniteTraceSymbLoopIter_next(InfiniteTraceSymbLoopIter* self, InfiniteTraceEval_ptr eval);
bool InfiniteTraceSymbLoopIter_is_end(const InfiniteTraceSymbLoopIter* self);
node_ptr InfiniteTraceSymbLoopIter_get_val(const InfiniteTraceSymbLoopIter* self, node_ptr expr);
node_ptr InfiniteTraceSymbLoopIter_get_sexp(const InfiniteTraceSymbLoopIter* self, TraceSectionMask mask);
node_ptr InfiniteTraceSymbLoopIter_get_loop_idx_symb(const InfiniteTraceSymbLoopIter* self);
int InfiniteTraceSymbLoopIter_get_step_idx(const InfiniteTraceSymbLoopIter* self);
TraceIter InfiniteTraceSymbLoopIter_get_step(const InfiniteTraceSymbLoopIter* self);
InfiniteTrace_ptr InfiniteTraceSymbLoopIter_get_trace(const InfiniteTraceSymbLoopIter* self);
void InfiniteTraceSymbLoopIter_destroy(InfiniteTraceSymbLoopIter* self);
