// Timed traces: infinite traces over a timed model whose every step also
// records the time at which it is reached, the iota flag (TRUE: a time
// point, FALSE: inside the open interval of a time elapse) and the delta of
// the transition leaving it (zero for a discrete transition; may be unset on
// the last step of a trace without loop). Kind 2. Values are shared nodes.
#pragma once

#include "kavri/core/time/infinite_trace/InfiniteTrace.h"

typedef struct TimedTrace_TAG* TimedTrace_ptr;
typedef struct TimedTraceVarFrame_TAG* TimedTraceVarFrame_ptr;

struct TimedTrace_TAG : InfiniteTrace_TAG {};

struct TimedTraceVarFrame_TAG : TraceVarFrame_TAG {
  node_ptr time;
  node_ptr iota;
  node_ptr delta;
};

#define TIMED_TRACE(x) ((TimedTrace_ptr)(x))

// The step factory of timed traces (time, iota and delta unset), and the
// init and release of a step record, over the infinite trace's.
TraceVarFrame_ptr TimedTraceVarFrame_create(Trace_ptr trace);
void timed_trace_var_frame_init(TraceVarFrame_ptr f, Trace_ptr trace);
void timed_trace_var_frame_deinit(TraceVarFrame_ptr f);

// The protected operations subclasses build on, each over the infinite
// trace's: init (kind 2, the timed step factory, equality and completeness
// check), deinit, the initial step, and the copy of steps up to `until`
// (null: all) with their time, iota and delta.
void timed_trace_init(TimedTrace_ptr self, SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                      NodeList_ptr diverging, bool is_volatile, bool allow_bits);
void timed_trace_deinit(TimedTrace_ptr self);
void timed_trace_init_initial_frame(TimedTrace_ptr self);
void timed_trace_copy(const Trace_ptr from, Trace_ptr to, TraceIter until);

TimedTrace_ptr TimedTrace_create(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                                 NodeList_ptr diverging, bool is_volatile, bool allow_bits);
void TimedTrace_destroy(TimedTrace_ptr self);
TimedTrace_ptr TimedTrace_copy(const TimedTrace_ptr self, TraceIter until, bool is_volatile);
void TimedTrace_set_time(TimedTrace_ptr self, TraceIter step, node_ptr value);
void TimedTrace_set_iota(TimedTrace_ptr self, TraceIter step, node_ptr value);
void TimedTrace_set_delta(TimedTrace_ptr self, TraceIter step, node_ptr value);
node_ptr TimedTrace_get_time(const TimedTrace_ptr self, TraceIter step);
node_ptr TimedTrace_get_iota(const TimedTrace_ptr self, TraceIter step);
node_ptr TimedTrace_get_delta(const TimedTrace_ptr self, TraceIter step);
void TimedTraceVarFrame_set_time(TimedTraceVarFrame_ptr f, node_ptr v);
node_ptr TimedTraceVarFrame_get_time(const TimedTraceVarFrame_ptr f);
void TimedTraceVarFrame_set_iota(TimedTraceVarFrame_ptr f, node_ptr v);
node_ptr TimedTraceVarFrame_get_iota(const TimedTraceVarFrame_ptr f);
void TimedTraceVarFrame_set_delta(TimedTraceVarFrame_ptr f, node_ptr v);
node_ptr TimedTraceVarFrame_get_delta(const TimedTraceVarFrame_ptr f);
// The last step of a and the first of *b must carry the same time, iota and
// delta; *b is consumed.
TimedTrace_ptr TimedTrace_concat(TimedTrace_ptr a, TimedTrace_ptr* b);
bool timed_trace_equals(const Trace_ptr a, const Trace_ptr b);
bool timed_trace_is_complete_vars(Trace_ptr self, NodeList_ptr vars, FILE* report);
// Whether e is the zero of the time domain (2 discrete: the number 0;
// 3 continuous: "0.0" or a fraction with numerator 0).
bool timed_trace_util_is_zero(TarvoEnv_ptr env, int domain, node_ptr e);
// The zero of the environment's time domain as traces hold it.
node_ptr timed_trace_util_zero(TarvoEnv_ptr env);
// A time (or delta) that is a zero of the domain, or a loop step's time
// `time + z` with z such a zero, written with the domain's own zero; every
// other value as it is.
node_ptr timed_trace_util_normalize_time(TarvoEnv_ptr env, node_ptr time);
// The time domain of the environment: 1 untimed, 2 discrete, 3 continuous,
// -1 when unset.
int timed_trace_time_domain(TarvoEnv_ptr env);
