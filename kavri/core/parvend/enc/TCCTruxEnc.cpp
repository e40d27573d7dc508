// The SMT encoder with a TCC constraint store: a TruxEnc record with the
// store of the encoder's solver environment; the store is released before
// the encoder.
#include "kavri/core/parvend/enc/TCCTruxEnc.h"

#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TruxEncInt.h"

// TCCTruxEnc_ptr is only another name for TruxEnc_ptr, so the downcasts below hold only for
// records allocated as this type, as TCCTruxEnc_create does.
struct TCCTruxEnc_TAG : TruxEnc_TAG {
  trux_tcc_env tcc;
};

namespace {

TCCTruxEnc_TAG* tcc_of(TCCTruxEnc_ptr self) { return static_cast<TCCTruxEnc_TAG*>(self); }

void tcctrux_enc_finalize(Object_ptr object, void*)
{
  auto self = static_cast<TCCTruxEnc_TAG*>((TruxEnc_ptr)object);
  tcctrux_enc_deinit(self);
  delete self;
}

}  // namespace

void tcctrux_enc_init(TCCTruxEnc_ptr self, BddEnc_ptr bdd_enc, int flag)
{
  // Has to come first: it creates the solver environment the store is built over, and it installs
  // the plain encoder's finalizer, which the last statement here replaces.
  trux_enc_init(self, bdd_enc, false, true, nullptr);
  tcc_of(self)->tcc = trux_create_tcc_env(TruxEnc_get_environment(self), flag);
  // Overrides the setting trux_enc_init took from the options. It must precede any layer commit,
  // since is_bit_level reads it when variables are declared.
  TruxEnc_set_native_word_support(self, false);
  trux_tcc_add_theory(tcc_of(self)->tcc, 4);
  self->finalize = tcctrux_enc_finalize;
}

void tcctrux_enc_deinit(TCCTruxEnc_ptr self)
{
  // trux_enc_deinit destroys the environment the store was created over, so the store goes first.
  if (tcc_of(self)->tcc.object != nullptr) trux_destroy_tcc_env(tcc_of(self)->tcc);
  tcc_of(self)->tcc = trux_tcc_env{nullptr};
  trux_enc_deinit(self);
}

TCCTruxEnc_ptr TCCTruxEnc_create(BddEnc_ptr bdd_enc, int flag)
{
  auto self = new TCCTruxEnc_TAG();
  tcctrux_enc_init(self, bdd_enc, flag);
  return self;
}

void TCCTruxEnc_destroy(TCCTruxEnc_ptr self) { Object_destroy(OBJECT(self), nullptr); }

trux_tcc_env TCCTruxEnc_get_tcc_environment(TCCTruxEnc_ptr self) { return tcc_of(self)->tcc; }

trux_env TCCTruxEnc_get_trux_environment(TCCTruxEnc_ptr self) { return TruxEnc_get_environment(self); }

trux_term TCCTruxEnc_expr_to_term(TCCTruxEnc_ptr self, node_ptr expr) { return TruxEnc_expr_to_term(self, expr); }
