// The evaluator of infinite traces: the SMT evaluator, over the encoding of
// the discrete model, that gives the relations stored for diverging symbols
// in loop steps their values. A value may keep symbols (the loop index of
// the symbolic loop iterator).
#pragma once

#include "kavri/core/parvend/bmc/TruxEvaluator.h"

typedef struct InfiniteTraceEval_TAG* InfiniteTraceEval_ptr;

struct InfiniteTraceEval_TAG : TruxEvaluator_TAG {};

// The encoder is not owned and must outlive the evaluator.
InfiniteTraceEval_ptr InfiniteTraceEval_create(TruxEnc_ptr enc);
void InfiniteTraceEval_destroy(InfiniteTraceEval_ptr self);
