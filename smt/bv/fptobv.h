// The circuit of fp.to_sbv shared by both bit-blasters: G supplies the
// gates and word circuits (clauses or graph edges), so both compute the
// same bits by the same construction.
//
// Input: the bits of x (fraction m, exponent e, sign), the rounding-mode
// bits or a constant mode, and the width w of the result. The magnitude
// is the significand (hidden bit set for normal numbers) shifted right by
// S = m + bias - E_eff (E_eff is 1 for zeros and subnormals), or left by
// -S; all shift arithmetic runs on K bits, K chosen so that S never wraps.
// The result is the integer rounded by the mode, negated for a negative
// input and taken modulo 2^w; infinities and NaNs give 0 when m < 2^(e-1)
// (every interchange format).
#pragma once

#include "smt/bv/wordclausifier.h"

#include <algorithm>

namespace trux {
namespace bv {

template <class G>
typename G::List *fp_to_bv_circuit(G &g, const typename G::List &x, unsigned long e, unsigned long m,
                                   int const_mode, const typename G::List *rm_bits, unsigned long w)
{
    using Bit = typename G::Bit;
    using List = typename G::List;
    const Bit T = g.T(), F = g.F();
    const unsigned long bias = (1UL << (e - 1)) - 1;

    // K: room for the significand, the result and the signed distance.
    long smax = static_cast<long>(m + bias) - 1;
    long smin = static_cast<long>(m) - static_cast<long>(bias) - 1;
    unsigned long need = std::max(bit_length(static_cast<unsigned long>(smax > 0 ? smax : 0)),
                                  bit_length(static_cast<unsigned long>(smin < 0 ? -smin : 0))) +
                         1;
    unsigned long K = std::max(std::max(m + 1, w), std::max(need, e + 1));

    List *E = g.take(e, F);
    for (unsigned long i = 0; i < e; ++i) (*E)[i] = x[m + i];
    Bit s = x[m + e];
    List *zeros = g.take(e, F);
    Bit ez = g.eq(*E, *zeros);
    g.release(zeros);
    // X = E - bias on e bits: its top bit is set below one, and for the
    // all-ones exponent of infinities and NaNs (E - bias wraps to 2^(e-1)).
    List *B = g.take(e, F);
    for (unsigned long i = 0; i < e && i < 64; ++i) (*B)[i] = ((bias >> i) & 1) ? T : F;
    List *NB = g.neg(*B);
    List *X = g.add(*E, *NB);
    const Bit xtop = (*X)[e - 1];
    g.release(B);
    g.release(NB);
    g.release(X);

    // Significand with its hidden bit, on K bits.
    List *M = g.take(K, F);
    for (unsigned long i = 0; i < m; ++i) (*M)[i] = x[i];
    (*M)[m] = g.not_(ez);

    // S = (m + bias) - E_eff on K bits.
    List *C = g.take(K, F);
    for (unsigned long i = 0; i < K && i < 64; ++i) (*C)[i] = (((m + bias) >> i) & 1) ? T : F;
    List *Ee = g.take(K, F);
    for (unsigned long i = 0; i < e; ++i) (*Ee)[i] = (*E)[i];
    (*Ee)[0] = g.or_((*E)[0], ez);
    List *NEe = g.neg(*Ee);
    List *S = g.add(*C, *NEe);
    g.release(C);
    g.release(Ee);
    g.release(NEe);
    g.release(E);

    Bit neg = (*S)[K - 1];
    List *R = g.sr(*M, *S, false);
    List *NS = g.neg(*S);
    List *L = g.sl(*M, *NS);
    g.release(NS);
    List *BACK = g.sl(*R, *S);
    Bit inexact = g.and_(g.not_(neg), g.not_(g.eq(*M, *BACK)));

    // Round-up bit.
    auto rne = [&]() {
        List *P = g.take(K + 1, F);
        (*P)[0] = T;
        List *S1 = g.take(K + 1, F);
        for (unsigned long i = 0; i < K; ++i) (*S1)[i] = (*S)[i];
        (*S1)[K] = F;
        List *P2 = g.sl(*P, *S1);
        g.release(P);
        g.release(S1);
        List *D = g.take(K + 1, F);
        for (unsigned long i = 0; i < K; ++i) (*D)[i] = g.xor_((*M)[i], (*BACK)[i]);
        List *ND = g.neg(*D);
        List *H = g.add(*P2, *ND);
        Bit lt = g.ult(*H, *D);
        Bit eq = g.eq(*H, *D);
        g.release(P2);
        g.release(D);
        g.release(ND);
        g.release(H);
        return g.and_(inexact, g.ite(eq, (*R)[0], lt));
    };
    Bit U = F;
    switch (const_mode) {
    case 0: U = rne(); break;
    case 1: U = F; break;
    case 2: U = g.and_(inexact, g.not_(s)); break;
    case 3: U = g.and_(inexact, s); break;
    default: {
        Bit u_rne = rne();
        Bit u_rtp = g.and_(inexact, g.not_(s));
        Bit u_rtn = g.and_(inexact, s);
        Bit eqm[4];
        for (int i = 0; i < 4; ++i) {
            List *c = g.take(2, F);
            (*c)[0] = (i & 1) ? T : F;
            (*c)[1] = (i & 2) ? T : F;
            eqm[i] = g.eq(*rm_bits, *c);
            g.release(c);
        }
        Bit inner = g.ite(eqm[3], u_rtn, F);
        inner = g.ite(eqm[2], u_rtp, inner);
        inner = g.ite(eqm[1], F, inner);
        U = g.ite(eqm[0], u_rne, inner);
        break;
    }
    }

    List *V = g.take(K, F);
    for (unsigned long i = 0; i < K; ++i) (*V)[i] = g.ite(neg, (*L)[i], (*R)[i]);
    List *one = g.take(K, F);
    (*one)[0] = T;
    List *V1 = g.add(*V, *one);
    for (unsigned long i = 0; i < K; ++i) (*V)[i] = g.ite(U, (*V1)[i], (*V)[i]);
    g.release(one);
    g.release(V1);
    g.release(L);
    g.release(R);
    g.release(BACK);
    g.release(M);
    g.release(S);

    // Z: below one (or an infinity or NaN) and nothing rounds up. With
    // m < 2^(e-1), infinities and NaNs have a negative distance and so give 0.
    Bit Z = g.and_(g.not_(U), g.or_(ez, xtop));
    for (unsigned long i = 0; i < K; ++i) (*V)[i] = g.and_((*V)[i], g.not_(Z));
    V->resize(w, F);
    List *N = g.neg(*V);
    for (unsigned long i = 0; i < w; ++i) (*V)[i] = g.ite(s, (*N)[i], (*V)[i]);
    g.release(N);
    return V;
}

} // namespace bv
} // namespace trux
