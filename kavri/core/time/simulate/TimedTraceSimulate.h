// Simulation of a timed model on its discrete translation. Every step is a
// discrete transition or a time elapse between two time points of the
// discrete model, solved with the SMT solver; the run so far is kept as a
// timed trace of the timed model (the working trace), which the simulator
// does not own.
#pragma once

#include "tarvo/core/utils/EnvObject.h"

typedef struct node* node_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct TimedTrace_TAG* TimedTrace_ptr;
typedef struct TranslateUntime_TAG* TranslateUntime_ptr;
typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef node_ptr TraceLabel;
typedef struct TimedTraceSimulate_TAG* TimedTraceSimulate_ptr;

// `env` is the timed model's environment, `fsm` the discrete model's
// expression machine (not owned) and the three variables its `time`,
// `__iota` and `__delta` (nodes of the discrete environment). The runs are
// read back through the untiming translator whose discrete environment
// holds the machine.
TimedTraceSimulate_ptr TimedTraceSimulate_create(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr time, node_ptr iota,
                                                 node_ptr delta);
void TimedTraceSimulate_destroy(TimedTraceSimulate_ptr self);
void TimedTraceSimulate_set_working_trace(TimedTraceSimulate_ptr self, TimedTrace_ptr trace);
TimedTrace_ptr TimedTraceSimulate_get_timed_trace(TimedTraceSimulate_ptr self);
// Starts a working trace from an initial time point satisfying `constraint`
// (an expression of the timed model's environment over the discrete
// model's names, null for none); the working trace becomes null when no
// such state exists. Mode 2 is interactive.
void TimedTraceSimulate_init_trace_from_constr(TimedTraceSimulate_ptr self, node_ptr constraint, int mode,
                                               bool show_all);
// Extends the working trace by `n` steps under `constraint` (as above; with
// `shift` it constrains the next state). Answers the number of steps
// reached: n, or the step at which the run deadlocks (the working trace
// then holds the steps made before it).
int TimedTraceSimulate_simulate(TimedTraceSimulate_ptr self, node_ptr constraint, bool shift, int n, bool look_ahead,
                                int mode, bool show_all);

// The translator's simulator, created on first request and destroyed with
// the translator.
TimedTraceSimulate_ptr TranslateUntime_get_trace_simulator(TranslateUntime_ptr self);

/* Simulation entry points of the timed package. */

// Reads, flattens and builds the flat model as far as not done yet, then
// sets up the environment's translator. 0, or the first failure's code.
int TimePkg_go(TarvoEnv_ptr env);
// The model is read, flattened and its flat model built, its variables not
// encoded, and the environment holds its translator.
bool TimePkg_is_ready(TarvoEnv_ptr env);
// Starts the working trace: from the trace `label` names, or else from an
// initial state satisfying `constraint` (model text, null for TRUE); the
// new trace is registered and made current, and printed with `print`.
// 0, or 1 on failure.
int TimePkg_pick_state(TarvoEnv_ptr env, TraceMgr_ptr traces, TraceLabel label, const char* constraint, int mode,
                       bool show_all, bool print);
bool TimePkg_can_simulate(TarvoEnv_ptr env);
// Extends the working trace by `steps` steps under `constraint` (a simple
// expression, or one with next() with `next_constraint`).
int TimePkg_simulate(TarvoEnv_ptr env, const char* constraint, bool shift, int steps, bool look_ahead, int mode,
                     bool show_all, bool next_constraint, bool print);
