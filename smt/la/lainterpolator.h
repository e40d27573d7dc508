// Interpolants of linear-arithmetic conflicts from their Farkas proofs.
// The proof of a conflict is a non-negative combination of the asserted
// constraints that sums to a contradiction; the sum of the part that comes
// from A-side constraints is implied by A, contradicts B together with the
// B-side part, and mentions no A-local variable (those cancel in the total
// and the B side has none). The total is recomputed alongside and must be
// a contradiction, so a proof read the wrong way is refused, never turned
// into a wrong interpolant.
#pragma once

#include "smt/proof/proof.h"
#include "smt/utils/exception.h"

namespace trux {

class TermManager;
struct Term_;

namespace itp {
class TheoryAtomClassifier;
}

namespace la {

class LinearTermMapper;

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    Interpolator(TermManager *mgr, LinearTermMapper *mapper) : mgr(mgr), mapper(mapper) {}
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p);

private:
    TermManager *mgr;
    LinearTermMapper *mapper;
};

} // namespace la
} // namespace trux
