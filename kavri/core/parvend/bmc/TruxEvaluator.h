// The define evaluator of the trace manager for models with infinite
// domains: an operator over values is first simplified by the expression
// manager; what does not reduce to a constant there (real arithmetic,
// transcendental functions, word operations the manager leaves alone) is
// normalised through the SMT encoder, which turns a constant expression
// into its value.
#pragma once

#include "tarvo/core/trace/BaseEvaluator.h"

typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct TruxEvaluator_TAG* TruxEvaluator_ptr;

struct TruxEvaluator_TAG : BaseEvaluator_TAG {
  TruxEnc_ptr enc;
};

// The encoder is not owned and must outlive the evaluator (the package quit
// unregisters the evaluator before it destroys the global encoder).
TruxEvaluator_ptr TruxEvaluator_create(TruxEnc_ptr enc);
void trux_evaluator_init(TruxEvaluator_ptr self, TruxEnc_ptr enc);
void trux_evaluator_deinit(TruxEvaluator_ptr self);
void TruxEvaluator_destroy(TruxEvaluator_ptr self);
TruxEnc_ptr TruxEvaluator_get_encoder(TruxEvaluator_ptr self);
// True when the evaluator is an SMT evaluator over enc.
bool TruxEvaluator_works_through(BaseEvaluator_ptr evaluator, TruxEnc_ptr enc);
