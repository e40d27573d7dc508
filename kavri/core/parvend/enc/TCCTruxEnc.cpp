// The SMT encoder with a TCC constraint store: the store of each such
// encoder is kept beside it and released before it.
#include "kavri/core/parvend/enc/TCCTruxEnc.h"

#include <unordered_map>

#include "kavri/core/parvend/compat/truxCompat.h"

namespace {

std::unordered_map<TruxEnc_ptr, trux_tcc_env>& stores()
{
  static std::unordered_map<TruxEnc_ptr, trux_tcc_env> all;
  return all;
}

}  // namespace

TCCTruxEnc_ptr TCCTruxEnc_create(BddEnc_ptr bdd_enc, int flag)
{
  TruxEnc_ptr enc = TruxEnc_create_ext(bdd_enc, false, true, nullptr);
  trux_tcc_env tcc = trux_create_tcc_env(TruxEnc_get_environment(enc), flag);
  TruxEnc_set_native_word_support(enc, false);
  trux_tcc_add_theory(tcc, 4);
  stores()[enc] = tcc;
  return enc;
}

void TCCTruxEnc_destroy(TCCTruxEnc_ptr self)
{
  auto it = stores().find(self);
  if (it != stores().end()) {
    if (it->second.object != nullptr) trux_destroy_tcc_env(it->second);
    stores().erase(it);
  }
  TruxEnc_destroy(self);
}

trux_tcc_env TCCTruxEnc_get_tcc_environment(TCCTruxEnc_ptr self)
{
  auto it = stores().find(self);
  return it != stores().end() ? it->second : trux_tcc_env{nullptr};
}

trux_env TCCTruxEnc_get_trux_environment(TCCTruxEnc_ptr self) { return TruxEnc_get_environment(self); }

trux_term TCCTruxEnc_expr_to_term(TCCTruxEnc_ptr self, node_ptr expr) { return TruxEnc_expr_to_term(self, expr); }
