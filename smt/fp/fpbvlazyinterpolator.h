// Interpolants for the conflicts of the lazy bit-blasting FP engine. Its
// conflict proofs name only the FP literals, not the bit-level refutation,
// so a refutation is recomputed: by equality substitution over the
// literals when that applies (and is enabled), otherwise by re-solving the
// literals with a temporary interval engine that records interval proofs
// and interpolating its refutation.
#pragma once

#include "smt/combination/interpolator.h"
#include "smt/utils/exception.h"

#include <string>

namespace trux {

class TermManager;
struct Term_;

namespace itp {
class TheoryAtomClassifier;
}

namespace fp {

class FpBvProof;

class FpLazyBvInterpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    FpLazyBvInterpolator(TermManager *mgr, bool eq_inlining, itp::Interpolator::Algorithm algorithm)
        : mgr(mgr), eq_inlining(eq_inlining), algorithm(algorithm)
    {
    }

    const Term_ *get_interpolant(itp::TheoryAtomClassifier *classifier, FpBvProof *proof);
    const Term_ *get_eq_interpolant(FpBvProof *proof);
    const Term_ *get_interval_interpolant(FpBvProof *proof);

private:
    TermManager *mgr;
    bool eq_inlining;
    itp::Interpolator::Algorithm algorithm;
    itp::TheoryAtomClassifier *classifier = nullptr;
};

} // namespace fp
} // namespace trux
