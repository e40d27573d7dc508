// Counterexample traces from SAT models: every CNF literal of a model is
// mapped back to a model variable and a time step; state variables of time
// t go to step t (step 0 is the trace's first), inputs of time t to step
// t+1 (the input that leads into state t+1), frozen variables to step 0.
// Bits of a scalar variable are collected per step and decoded; a true
// loopback label marks the loop of a lasso.
#pragma once

#include "tarvo/core/trace/Trace.h"

typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

// A new trace (not volatile) over the encoding's symbol table, filled from
// the model of bound k and completed.
Trace_ptr Bmc_create_trace_from_cnf_model(const BeEnc_ptr be_enc, const NodeList_ptr symbols, const char* desc,
                                          const TraceType type, const Slist_ptr cnf_model, int k);
Trace_ptr Bmc_fill_trace_from_cnf_model(const BeEnc_ptr be_enc, const Slist_ptr cnf_model, int k, Trace_ptr trace);
Trace_ptr Bmc_fill_trace_from_partial_cnf_model(const BeEnc_ptr be_enc, const Slist_ptr cnf_model, int k,
                                                Trace_ptr trace, bool complete);
// Every unassigned state, frozen and input variable gets a default value
// (boolean FALSE, scalar: the value of all-don't-care bits); inputs of the
// first step stay unassigned.
void bmc_trace_utils_complete_trace(Trace_ptr trace, const BoolEnc_ptr bool_enc);
// Appends one step: inputs of time 0 and state of time 1 of the model.
void bmc_trace_utils_append_input_state(Trace_ptr trace, BeEnc_ptr be_enc, const Slist_ptr cnf_model);
