// Relational abstraction of linear flows x' = A x + b with rational
// coefficients: for every real eigenvalue l of A (restricted to the rows
// that read some ODE variable) and left eigenvector u, the projection
// p(x) = u.x1 + (w.x2 + (u.b1 + w.b2 / l)) / l (x2 the variables with
// constant rates, w = u A12) evolves as p e^(l t); the step relates p at its
// two ends: same sign, monotone towards or away from zero, and, with the log
// scale on (l_exp > 0), ln |p'| - ln |p| bounded by chords of ln around
// l * delta. A zero eigenvalue gives next(p) - p = (u.b1) * delta when w is
// zero. Variables with constant rates move exactly. The result
// over-approximates the flow (every real step satisfies it).
//
// A complex eigenvalue a + ib (rational a and b, so rotations and damped
// oscillations) relates the phase and the amplitude of the projection's
// real and imaginary parts (see complex_abs in the source); of a conjugate
// pair the first met stands for both. As for real eigenvalues, the
// constant terms and the rates read from constant-rate variables may be
// expressions the flow keeps (parameters).
//
// At verbose level 1 each eigenvalue is reported on the error stream as it
// is processed, and the defines made are listed on the output stream. When
// the option DRAVIN_RELABS_DBG is registered (set in the shell), its value
// names a file that receives, for each real eigenvalue, "--EV", the
// eigenvalue, "--p(x)", the projection and "--abs", its abstraction, with
// the defines expanded.
//
// A flow whose matrix has an irrational eigenvalue, or a complex one whose
// parts are not rational, has no abstraction here: discretize_sys then
// reports the error "Dravin cannot compute the eigenvalues of the flow
// exactly.\n".
#pragma once

#include "dravin/core/flow/DravinTranslateFlow.h"

// l_exp, m_exp: the log scale covers amplitudes from e^-l_exp to e^m_exp
// (l_exp = 0 turns it off); n_turns: the full turns the phase of a complex
// eigenvalue is followed for; num_sound widens the chords by a margin
// covering rounding of the decimal constants. The projections and bounds
// become defines "__RA_px_<k>", "__RA_qx_<k>", "__RA_qlb_<k>", ... of
// `layer` (the first free number each; an expression met again reuses its
// define); without a layer they stay inline.
typedef struct SymbLayer_TAG* SymbLayer_ptr;
DravinTranslateFlowBase_ptr DravinRelAbs_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env, SymbTable_ptr src_st,
                                                SymbLayer_ptr layer, node_ptr delta, int l_exp, int m_exp, int n_turns,
                                                bool num_sound);
void DravinRelAbs_destroy(DravinTranslateFlowBase_ptr self);
// The octant (0-7) of the point (a, b), as a choice expression.
node_ptr dravin_rel_abs_omega_a(TarvoEnv_ptr env, node_ptr a, node_ptr b);
