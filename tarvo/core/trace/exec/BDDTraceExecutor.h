// Trace executors over a BDD machine. The complete executor replays a
// trace step by step with images of the machine; the partial executor
// searches forward for reachable sets agreeing with the partial trace and
// then picks one concrete execution backwards. Neither owns the machine or
// the encoding.
#pragma once

#include "tarvo/core/trace/exec/TraceExecutor.h"

typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;

typedef struct BDDCompleteTraceExecutor_TAG* BDDCompleteTraceExecutor_ptr;
struct BDDCompleteTraceExecutor_TAG : CompleteTraceExecutor_TAG {
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
};

typedef struct BDDPartialTraceExecutor_TAG* BDDPartialTraceExecutor_ptr;
struct BDDPartialTraceExecutor_TAG : PartialTraceExecutor_TAG {
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
};

BDDCompleteTraceExecutor_ptr BDDCompleteTraceExecutor_create(BddFsm_ptr fsm, BddEnc_ptr enc);
void BDDCompleteTraceExecutor_destroy(BDDCompleteTraceExecutor_ptr self);
BDDPartialTraceExecutor_ptr BDDPartialTraceExecutor_create(BddFsm_ptr fsm, BddEnc_ptr enc);
void BDDPartialTraceExecutor_destroy(BDDPartialTraceExecutor_ptr self);
