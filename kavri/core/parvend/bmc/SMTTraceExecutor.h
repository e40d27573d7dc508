// Replay of traces on models with infinite domains through an SMT encoder:
// the first state must satisfy INIT and INVAR, and every step must be a
// transition under the step's inputs into the next recorded state.
#pragma once

#include "tarvo/core/trace/exec/TraceExecutor.h"

typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SMTCompleteTraceExecutor_TAG* SMTCompleteTraceExecutor_ptr;

// The record, for executors that derive from it.
struct SMTCompleteTraceExecutor_TAG : CompleteTraceExecutor_TAG {
  SexpFsm_ptr fsm;
  TruxEnc_ptr enc;
};

// Neither the machine nor the encoder is owned.
SMTCompleteTraceExecutor_ptr SMTCompleteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc);
// The init of the record (for executors that derive from it): the base
// executor's over the encoder's environment, then the machine, the encoder
// and the virtual operations.
void smt_complete_trace_executor_init(SMTCompleteTraceExecutor_ptr self, SexpFsm_ptr fsm, TruxEnc_ptr enc);
void SMTCompleteTraceExecutor_destroy(SMTCompleteTraceExecutor_ptr self);

// Completion of traces with missing values: the path through the recorded
// values is solved as one unrolling (or, with `restart`, as segments that
// start again from each complete state), and a new complete trace over the
// given language is built from the model.
typedef struct SMTPartialTraceExecutor_TAG* SMTPartialTraceExecutor_ptr;
struct SMTPartialTraceExecutor_TAG : PartialTraceExecutor_TAG {
  SexpFsm_ptr fsm;
  TruxEnc_ptr enc;
  bool restart;
};
SMTPartialTraceExecutor_ptr SMTPartialTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart);
void smt_partial_trace_executor_init(SMTPartialTraceExecutor_ptr self, SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart);
void SMTPartialTraceExecutor_destroy(SMTPartialTraceExecutor_ptr self);

// The SMT trace services of an environment: the evaluator and the three
// executors ("smt" complete, "smt" and "smt_r" partial) that the trace
// manager keeps for the global SMT encoder. They work through the encoder,
// so they are taken out of the trace manager before the encoder goes
// (`Trux_quit_encodings` does it first). Installing again is harmless: what
// the current trace manager already holds from here is kept.
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
void Parvend_install_trux_evaluator(TarvoEnv_ptr env, TruxEnc_ptr enc);
void Parvend_install_smt_trace_executors(TarvoEnv_ptr env, SexpFsm_ptr fsm, TruxEnc_ptr enc);
// Removes from the trace manager every service installed above that it
// still holds (the base evaluator comes back in place of ours).
void Parvend_remove_smt_trace_services(TarvoEnv_ptr env);
bool Parvend_has_smt_trace_executors(TarvoEnv_ptr env);
