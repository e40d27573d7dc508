// Trace executors replay a trace on a model. A complete executor checks
// that a complete trace is a real execution (initial first state, each step
// a transition under the recorded inputs, right loopback marks); a partial
// executor looks for a complete execution agreeing with a trace that leaves
// values out and returns it as a new trace. Concrete executors (BDD, SAT,
// SMT) derive from these bases and override execute; they are registered
// by name with the trace manager, which owns them.
#pragma once

#include <cstdio>

#include "tarvo/core/trace/Trace.h"

typedef struct BaseTraceExecutor_TAG* BaseTraceExecutor_ptr;
typedef struct CompleteTraceExecutor_TAG* CompleteTraceExecutor_ptr;
typedef struct PartialTraceExecutor_TAG* PartialTraceExecutor_ptr;

struct BaseTraceExecutor_TAG : EnvObject_TAG {
  int verbosity;
  FILE* output_stream;  // NULL: the stream manager's
  FILE* error_stream;   // NULL: the stream manager's
};

// Replays `trace`; stores the number of transitions performed (or -1 when
// the first state is not initial) in `n_steps` when given.
typedef bool (*CompleteTraceExecutor_execute_method)(const CompleteTraceExecutor_ptr self, const Trace_ptr trace,
                                                     int* n_steps);
struct CompleteTraceExecutor_TAG : BaseTraceExecutor_TAG {
  CompleteTraceExecutor_execute_method execute;
};

// A new complete trace over `language`, or NULL.
typedef Trace_ptr (*PartialTraceExecutor_execute_method)(const PartialTraceExecutor_ptr self, const Trace_ptr trace,
                                                        NodeList_ptr language, int* n_steps);
struct PartialTraceExecutor_TAG : BaseTraceExecutor_TAG {
  PartialTraceExecutor_execute_method execute;
};

#define BASE_TRACE_EXECUTOR(x) ((BaseTraceExecutor_ptr)(x))
#define COMPLETE_TRACE_EXECUTOR(x) ((CompleteTraceExecutor_ptr)(x))
#define PARTIAL_TRACE_EXECUTOR(x) ((PartialTraceExecutor_ptr)(x))

int BaseTraceExecutor_get_verbosity(BaseTraceExecutor_ptr self);
void BaseTraceExecutor_set_verbosity(BaseTraceExecutor_ptr self, int verbosity);
void BaseTraceExecutor_set_output_stream(BaseTraceExecutor_ptr self, FILE* out);
void BaseTraceExecutor_set_error_stream(BaseTraceExecutor_ptr self, FILE* err);
FILE* BaseTraceExecutor_get_output_stream(BaseTraceExecutor_ptr self);
FILE* BaseTraceExecutor_get_error_stream(BaseTraceExecutor_ptr self);
void BaseTraceExecutor_destroy(BaseTraceExecutor_ptr self);

CompleteTraceExecutor_ptr CompleteTraceExecutor_create(TarvoEnv_ptr env);
void CompleteTraceExecutor_destroy(CompleteTraceExecutor_ptr self);
bool CompleteTraceExecutor_execute(const CompleteTraceExecutor_ptr self, const Trace_ptr trace, int* n_steps);
PartialTraceExecutor_ptr PartialTraceExecutor_create(TarvoEnv_ptr env);
void PartialTraceExecutor_destroy(PartialTraceExecutor_ptr self);
Trace_ptr PartialTraceExecutor_execute(const PartialTraceExecutor_ptr self, const Trace_ptr trace,
                                       NodeList_ptr language, int* n_steps);

void trace_executor_init(BaseTraceExecutor_ptr self, TarvoEnv_ptr env);
void trace_executor_deinit(BaseTraceExecutor_ptr self);
void complete_trace_executor_init(CompleteTraceExecutor_ptr self, TarvoEnv_ptr env);
void complete_trace_executor_deinit(CompleteTraceExecutor_ptr self);
void partial_trace_executor_init(PartialTraceExecutor_ptr self, TarvoEnv_ptr env);
void partial_trace_executor_deinit(PartialTraceExecutor_ptr self);

// Shared checks of the concrete executors.
bool complete_trace_executor_check_loopbacks(const CompleteTraceExecutor_ptr self, const Trace_ptr trace);
// The end of a complete execution that replayed `count` steps (-1 for a
// rejected first state): the loopback check when every step was replayed,
// the success or failure line on the output stream, the count in *n_steps.
bool complete_trace_executor_finish(const CompleteTraceExecutor_ptr self, const Trace_ptr trace, int count,
                                    int* n_steps);
bool partial_trace_executor_check_loopbacks(const PartialTraceExecutor_ptr self, const Trace_ptr partial,
                                            const Trace_ptr complete);
bool partial_trace_executor_is_complete_state(const PartialTraceExecutor_ptr self, const Trace_ptr trace,
                                              TraceIter step);
bool trace_executor_check_defines(const BaseTraceExecutor_ptr self, Trace_ptr trace);

// Runs an executor through the environment: 0 on success, 1 otherwise.
int Trace_execute_trace(TarvoEnv_ptr env, const Trace_ptr trace, const CompleteTraceExecutor_ptr executor);
int Trace_execute_partial_trace(TarvoEnv_ptr env, const Trace_ptr trace, const PartialTraceExecutor_ptr executor,
                                NodeList_ptr language);

// One step of a trace as an expression: the simplifying conjunction of the
// assignments of the sections in `mask` (TRUE for none), or the plain
// AND chain of the EQUAL nodes (NULL for none).
// The same as a BDD over the encoding: the conjunction of the BDDs of the
// equalities symbol = value; a referenced BDD the caller releases.
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct DdkNode* bdd_handle_t;
bdd_handle_t TraceUtils_fetch_as_bdd(const Trace_ptr trace, TraceIter step, TraceSectionMask mask, BddEnc_ptr enc);
// The same as an untimed boolean expression of the BE encoding: each
// equality booleanised over the BDD encoding, then converted.
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef void* be_ptr;
be_ptr TraceUtils_fetch_as_be(const Trace_ptr trace, TraceIter step, TraceSectionMask mask, BeEnc_ptr be_enc,
                              BddEnc_ptr bdd_enc);
node_ptr TraceUtils_fetch_as_sexp(const Trace_ptr trace, TraceIter step, TraceSectionMask mask);
node_ptr TraceUtils_fetch_as_big_and(const Trace_ptr trace, TraceIter step, TraceSectionMask mask);
