// The property rewriter of the SMT flow: a property that mentions inputs or
// next() where the engines cannot handle them (or an LTL property to be
// checked as an invariant) becomes a property over fresh monitor variables
// in a new layer, which is committed to the boolean and BDD encodings and
// to the SMT encoder (and to a second one when the engine uses two), and
// removed from all of them when the rewriter is destroyed.
//
// Use: create, rewrite, check the rewritten property,
// Prop_Rewriter_update_original_property, destroy.
#pragma once

#include "tarvo/core/prob/prop/PropRewriter.h"

typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct TruxPropRewriter_TAG* TruxPropRewriter_ptr;

// enc2 may be null. The rewritten property has only its scalar machine.
TruxPropRewriter_ptr TruxPropRewriter_create(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                                             PropRewriteKind kind, TruxEnc_ptr enc, TruxEnc_ptr enc2);
void TruxPropRewriter_destroy(TruxPropRewriter_ptr self);
// The init of the record: the base rewriter's over the scalar machine and
// the first encoder's BDD encoding, then the two encoders.
void trux_prop_rewriter_init(TruxPropRewriter_ptr self, TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                             PropRewriteKind kind, TruxEnc_ptr enc, TruxEnc_ptr enc2);

// The rewriting of an invariant or LTL check (deadlock-free, over inputs
// and next values): the rewriter, with the rewritten property in *rewritten and its
// flattened formula in the first encoder's table in *formula. A rewriting
// that fails leaves the caller's property as it was and passes the error
// on. Finish with TruxPropRewriter_close.
TruxPropRewriter_ptr TruxPropRewriter_open_check(TarvoEnv_ptr env, Prop_ptr prop, TruxEnc_ptr enc, TruxEnc_ptr enc2,
                                                     Prop_ptr* rewritten, node_ptr* formula);
// Copies status and trace back to the caller's property and destroys the
// rewriter (which removes its monitor layer). Null does nothing.
void TruxPropRewriter_close(TruxPropRewriter_ptr self);
