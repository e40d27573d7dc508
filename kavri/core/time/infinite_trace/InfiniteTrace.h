// Infinite traces: lassos whose loop may make some symbols (the diverging
// symbols: clocks, time) grow without bound. From the loop start on, a step
// stores for a diverging symbol d a relation to the previous step (d + e,
// e + d, d - e or d itself) instead of a value. Kind 1; timed traces (kind 2)
// derive from it. Traces are created with one empty step and frozen.
#pragma once

#include "tarvo/core/trace/Trace.h"

typedef struct InfiniteTrace_TAG* InfiniteTrace_ptr;

struct InfiniteTrace_TAG : Trace_TAG {
  NodeList_ptr diverging;  // owned copy
};

// The step of an infinite trace: the base step with a finalize of its own.
typedef struct InfiniteTraceVarFrame_TAG* InfiniteTraceVarFrame_ptr;
struct InfiniteTraceVarFrame_TAG : TraceVarFrame_TAG {};

enum { TRACE_KIND_PLAIN = 0, TRACE_KIND_INFINITE = 1, TRACE_KIND_TIMED = 2 };

#define INFINITE_TRACE(x) ((InfiniteTrace_ptr)(x))

InfiniteTrace_ptr InfiniteTrace_create(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                                       NodeList_ptr diverging, bool is_volatile, bool allow_bits);
void InfiniteTrace_destroy(InfiniteTrace_ptr self);
// A copy up to `until` (null: every step), of the same class.
InfiniteTrace_ptr InfiniteTrace_copy(const InfiniteTrace_ptr self, TraceIter until, bool is_volatile);
NodeList_ptr InfiniteTrace_get_diverging_symbs(const InfiniteTrace_ptr self);
void infinite_trace_add_diverging_symbol(InfiniteTrace_ptr self, node_ptr symbol);
// Appends *b (consumed) to a; a must have no loop and b's diverging symbols
// must be a's.
InfiniteTrace_ptr InfiniteTrace_concat(InfiniteTrace_ptr a, InfiniteTrace_ptr* b);
bool infinite_trace_equals(const Trace_ptr a, const Trace_ptr b);

// The step factory of infinite traces.
TraceVarFrame_ptr InfiniteTraceVarFrame_create(Trace_ptr trace);

// For derived classes: the record is allocated by the caller with its own
// size; `frame` makes the steps (null: InfiniteTraceVarFrame_create).
void infinite_trace_init(InfiniteTrace_ptr self, SymbTable_ptr st, const char* desc, TraceType type,
                         NodeList_ptr symbols, NodeList_ptr diverging, bool is_volatile, bool allow_bits,
                         Trace_create_frame_method frame);
void infinite_trace_deinit(InfiniteTrace_ptr self);
// The first step, made by the base with the plain constructor, replaced by
// one of the trace's own factory (keeping its define block).
void infinite_trace_init_initial_frame(InfiniteTrace_ptr self);
// The init of a step record allocated with the derived class's size, and
// the release of what it holds.
void infinite_trace_var_frame_init(TraceVarFrame_ptr f, Trace_ptr trace);
void infinite_trace_var_frame_deinit(TraceVarFrame_ptr f);
// Copies values, frozen values, rigid functions and loop marks of `from` up
// to `until` into the empty, thawed trace `to`; `step_hook` (may be null)
// is called on each pair of steps.
void infinite_trace_copy(const Trace_ptr from, Trace_ptr to, TraceIter until,
                         void (*step_hook)(TraceIter src, TraceIter dst));
