// The evaluator of infinite traces.
#include "kavri/core/time/infinite_trace/InfiniteTraceEval.h"

namespace {

void infinite_trace_eval_finalize(Object_ptr object, void*)
{
  auto self = (InfiniteTraceEval_ptr)object;
  // The base part is released while the record still exists; the delete then matches the new in
  // InfiniteTraceEval_create.
  trux_evaluator_deinit(self);
  delete self;
}

}  // namespace

InfiniteTraceEval_ptr InfiniteTraceEval_create(TruxEnc_ptr enc)
{
  auto self = new InfiniteTraceEval_TAG();
  trux_evaluator_init(self, enc);
  // Set after the base init, so that no finalize stored there can replace this one.
  self->finalize = infinite_trace_eval_finalize;
  return self;
}

void InfiniteTraceEval_destroy(InfiniteTraceEval_ptr self) { Object_destroy(OBJECT(self), nullptr); }
