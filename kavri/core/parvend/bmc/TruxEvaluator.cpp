// The SMT evaluator: the base evaluator with a resolve operation that falls
// back on the solver for operators the expression manager cannot fold.
#include "kavri/core/parvend/bmc/TruxEvaluator.h"

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Supplies an evaluator whose resolve operation tries the expression manager first and the SMT
// encoder second. Creation runs the base initialisation and then installs its own resolve and
// finalize; the encoder is borrowed. The node kinds listed here count as finished values by their
// top node alone, so such a result skips the encoder.
bool is_value(node_ptr n)
{
  switch (node_get_type(n)) {
    case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case UNION: case UMINUS: case DOT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: return true;
    default: return false;
  }
}

node_ptr trux_evaluator_resolve_expr(BaseEvaluator_ptr base, SymbTable_ptr st, node_ptr expr)
{
  auto self = (TruxEvaluator_ptr)base;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self->enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr r = ExprMgr_resolve(x, st, node_get_type(expr), car(expr), cdr(expr));
  // Null is passed on as it is. A NUMBER result is returned directly, while a result still headed
  // by an operator goes to the encoder.
  if (r == nullptr || is_value(r)) return r;
  return TruxEnc_normalize_expr(self->enc, r);
}

void trux_evaluator_finalize(Object_ptr object, void*)
{
  auto self = (TruxEvaluator_ptr)object;
  trux_evaluator_deinit(self);
  delete self;
}

}  // namespace

TruxEvaluator_ptr TruxEvaluator_create(TruxEnc_ptr enc)
{
  auto self = new TruxEvaluator_TAG();
  trux_evaluator_init(self, enc);
  return self;
}

void trux_evaluator_init(TruxEvaluator_ptr self, TruxEnc_ptr enc)
{
  // Must come first, so that the base set-up cannot overwrite the two operations assigned below.
  base_evaluator_init(self);
  self->enc = enc;
  self->finalize = trux_evaluator_finalize;
  self->resolve = trux_evaluator_resolve_expr;
}

void trux_evaluator_deinit(TruxEvaluator_ptr self) { base_evaluator_deinit(self); }

void TruxEvaluator_destroy(TruxEvaluator_ptr self) { Object_destroy(OBJECT(self), nullptr); }

TruxEnc_ptr TruxEvaluator_get_encoder(TruxEvaluator_ptr self) { return self->enc; }

bool TruxEvaluator_works_through(BaseEvaluator_ptr evaluator, TruxEnc_ptr enc)
{
  // The resolve pointer identifies the type, so the cast to read enc is reached only for an
  // evaluator initialised here.
  return evaluator != nullptr && evaluator->resolve == trux_evaluator_resolve_expr &&
         ((TruxEvaluator_ptr)evaluator)->enc == enc;
}
