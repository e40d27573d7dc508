// Trace executors over a boolean-expression machine, answered by an
// incremental SAT solver of the kind named by option sat_solver.
//
// The complete executor checks each transition of a complete trace on its
// own, with untimed current and next variables: the clauses of the machine
// stay in the permanent group and each step's values go into a temporary
// group. The partial executor unrolls the machine over time as far as the
// trace goes and reads the completion from the solver's model; with restart
// it starts a new unrolling from every step that fixes the whole state,
// which keeps each problem small. Neither owns the machine or the
// encodings; each execution creates and destroys its own solver.
#pragma once

#include "tarvo/core/trace/exec/TraceExecutor.h"

typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;

typedef struct SATCompleteTraceExecutor_TAG* SATCompleteTraceExecutor_ptr;
struct SATCompleteTraceExecutor_TAG : CompleteTraceExecutor_TAG {
  BeFsm_ptr fsm;
  BeEnc_ptr be_enc;
  BddEnc_ptr bdd_enc;
};

typedef struct SATPartialTraceExecutor_TAG* SATPartialTraceExecutor_ptr;
struct SATPartialTraceExecutor_TAG : PartialTraceExecutor_TAG {
  BeFsm_ptr fsm;
  BeEnc_ptr be_enc;
  BddEnc_ptr bdd_enc;
  bool restart;
};

SATCompleteTraceExecutor_ptr SATCompleteTraceExecutor_create(BeFsm_ptr fsm, BeEnc_ptr be_enc, BddEnc_ptr bdd_enc);
void SATCompleteTraceExecutor_destroy(SATCompleteTraceExecutor_ptr self);
SATPartialTraceExecutor_ptr SATPartialTraceExecutor_create(BeFsm_ptr fsm, BeEnc_ptr be_enc, BddEnc_ptr bdd_enc,
                                                           bool restart);
void SATPartialTraceExecutor_destroy(SATPartialTraceExecutor_ptr self);
