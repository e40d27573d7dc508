// Replay of traces on models with infinite domains through an SMT encoder:
// the first state must satisfy INIT and INVAR, and every step must be a
// transition under the step's inputs into the next recorded state.
#pragma once

#include "tarvo/core/trace/exec/TraceExecutor.h"

typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SMTCompleteTraceExecutor_TAG* SMTCompleteTraceExecutor_ptr;

// Neither the machine nor the encoder is owned.
SMTCompleteTraceExecutor_ptr SMTCompleteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc);
void SMTCompleteTraceExecutor_destroy(SMTCompleteTraceExecutor_ptr self);

// Completion of traces with missing values: the path through the recorded
// values is solved as one unrolling (or, with `restart`, as segments that
// start again from each complete state), and a new complete trace over the
// given language is built from the model.
typedef struct SMTPartialTraceExecutor_TAG* SMTPartialTraceExecutor_ptr;
SMTPartialTraceExecutor_ptr SMTPartialTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart);
void SMTPartialTraceExecutor_destroy(SMTPartialTraceExecutor_ptr self);
