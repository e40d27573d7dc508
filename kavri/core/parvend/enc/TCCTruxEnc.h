// An SMT encoder that also carries an incremental constraint store of the
// solver (a TCC environment over the encoder's solver environment), for
// the quantifier-elimination and theory-abstraction code. Words reach the
// solver as bits. TCCTruxEnc_destroy (or TruxEnc_destroy) releases the
// store before the encoder.
#pragma once

#include "kavri/core/parvend/enc/TruxEnc.h"

typedef TruxEnc_ptr TCCTruxEnc_ptr;

TCCTruxEnc_ptr TCCTruxEnc_create(BddEnc_ptr bdd_enc, int flag);
// The init and deinit of the record (made by TCCTruxEnc_create): the
// encoder's own, then the store over its solver environment; the store is
// released first.
void tcctrux_enc_init(TCCTruxEnc_ptr self, BddEnc_ptr bdd_enc, int flag);
void tcctrux_enc_deinit(TCCTruxEnc_ptr self);
void TCCTruxEnc_destroy(TCCTruxEnc_ptr self);
trux_tcc_env TCCTruxEnc_get_tcc_environment(TCCTruxEnc_ptr self);
trux_env TCCTruxEnc_get_trux_environment(TCCTruxEnc_ptr self);
trux_term TCCTruxEnc_expr_to_term(TCCTruxEnc_ptr self, node_ptr expr);
