// The SMT flow's property rewriter: the base rewriter over the scalar
// machine, with the monitor layer also committed to the SMT encoders.
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"

#include <initializer_list>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

struct TruxPropRewriter_TAG : Prop_Rewriter_TAG {
  TruxEnc_ptr enc;
  TruxEnc_ptr enc2;
  Prop_Rewriter_rewrite_method base_rewrite;
};

namespace {

Prop_ptr trux_prop_rewriter_rewrite(Prop_Rewriter_ptr base)
{
  auto self = (TruxPropRewriter_ptr)base;
  Prop_ptr res = self->base_rewrite(base);
  if (self->layer == nullptr) return res;
  const char* name = SymbLayer_get_name(self->layer);
  // The base commits the layer to the boolean and BDD encodings only when
  // it rewrote the property.
  if (!BaseEnc_layer_occurs(BASE_ENC(self->bdd_enc), name)) return res;
  for (TruxEnc_ptr e : {self->enc, self->enc2}) {
    if (e != nullptr && !BaseEnc_layer_occurs(BASE_ENC(e), name)) BaseEnc_commit_layer(BASE_ENC(e), name);
  }
  return res;
}

void trux_prop_rewriter_deinit(TruxPropRewriter_ptr self)
{
  if (self->layer != nullptr && SymbTable_has_layer(self->st, SymbLayer_get_name(self->layer))) {
    const char* name = SymbLayer_get_name(self->layer);
    for (TruxEnc_ptr e : {self->enc, self->enc2}) {
      if (e != nullptr && BaseEnc_layer_occurs(BASE_ENC(e), name)) BaseEnc_remove_layer(BASE_ENC(e), name);
    }
  }
  self->enc = nullptr;
  self->enc2 = nullptr;
  prop_rewriter_deinit(self);
}

void trux_prop_rewriter_finalize(Object_ptr object, void*)
{
  trux_prop_rewriter_deinit((TruxPropRewriter_ptr)object);
  MMfree(object);
}

}  // namespace

void trux_prop_rewriter_init(TruxPropRewriter_ptr self, TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                             PropRewriteKind kind, TruxEnc_ptr enc, TruxEnc_ptr enc2)
{
  prop_rewriter_init(self, env, prop, method, kind, PROP_FSM_SCALAR, TruxEnc_get_bdd_enc(enc), nullptr);
  self->enc = enc;
  self->enc2 = enc2;
  self->base_rewrite = self->rewrite;
  self->rewrite = trux_prop_rewriter_rewrite;
  self->finalize = trux_prop_rewriter_finalize;
}

TruxPropRewriter_ptr TruxPropRewriter_create(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                                             PropRewriteKind kind, TruxEnc_ptr enc, TruxEnc_ptr enc2)
{
  TruxPropRewriter_ptr self = ALLOC(TruxPropRewriter_TAG, 1);
  trux_prop_rewriter_init(self, env, prop, method, kind, enc, enc2);
  return self;
}

void TruxPropRewriter_destroy(TruxPropRewriter_ptr self) { Prop_Rewriter_destroy(self); }

TruxPropRewriter_ptr TruxPropRewriter_open_check(TarvoEnv_ptr env, Prop_ptr prop, TruxEnc_ptr enc, TruxEnc_ptr enc2,
                                                     Prop_ptr* rewritten, node_ptr* formula)
{
  TruxPropRewriter_ptr rw =
      TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc, enc2);
  try {
    *rewritten = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rw);
  } catch (...) {
    TruxPropRewriter_close(rw);
    throw;
  }
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  node_ptr p = Prop_get_flattened_expr(*rewritten, st);
  if (node_get_type(p) != CONTEXT && Prop_get_expr_core(*rewritten) == p) p = Compile_FlattenSexp(st, p, nullptr);
  *formula = p;
  return rw;
}

void TruxPropRewriter_close(TruxPropRewriter_ptr self)
{
  if (self == nullptr) return;
  Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)self);
  TruxPropRewriter_destroy(self);
}
