// Quantifier elimination with the SMT solver: existential elimination
// (Fourier-Motzkin or virtual term substitution, of Boolean, integer and
// real variables) and
// all-SMT projection (the disjunction of the kept variables' assignments
// that extend to a model). Formulas are encoded with an SMT encoder of the
// environment's BDD encoding over the layers of "qe_lclass".
#pragma once

#include "kavri/core/qe/qe.h"
#include "smt/api/parvend.h"

typedef struct TruxEnc_TAG* TruxEnc_ptr;

node_ptr Qe_Trux_quantifier_elimination(QeTruxOptions opts, TarvoEnv_ptr env, node_ptr formula);
// `enc` may be null (a fresh encoder is used); with an encoder and engine
// "allsmt" the body stays asserted in it.
node_ptr Qe_Trux_quantifier_elimination_extended(QeTruxOptions opts, TarvoEnv_ptr env, TruxEnc_ptr enc,
                                                 node_ptr formula);
bdd_handle Qe_Trux_allsmt(QeTruxOptions opts, TarvoEnv_ptr env, Set_t keep, node_ptr formula);

node_ptr Qe_Trux_untimed_exist_elim(TruxEnc_ptr enc, node_ptr formula, Set_t vars, QeTruxOptions opts);
node_ptr Qe_Trux_timed_exist_elim(TruxEnc_ptr enc, node_ptr formula, Set_t vars, QeTruxOptions opts);
// The encoder's assertions hold the formula.
node_ptr Qe_Trux_untimed_allsmt(TruxEnc_ptr enc, Set_t keep);
node_ptr Qe_Trux_timed_allsmt(TruxEnc_ptr enc, Set_t keep);

// A solver term of the encoder back as an expression: untimed (steps 0 and
// 1 as the variable and its next) or timed (ATTIME per occurrence).
node_ptr qe_trux_term_to_expr(TruxEnc_ptr enc, trux_term term, bool timed);

// Register and unregister "qe.trux.engine" and its three flags, one by one
// (a failed registration does not stop the others).
void qe_trux_init_opts(OptsHandler_ptr opts);
void qe_trux_quit_opts(OptsHandler_ptr opts);
void qe_trux_init_benchmark(TarvoEnv_ptr env);
void qe_trux_quit_benchmark(TarvoEnv_ptr env);
