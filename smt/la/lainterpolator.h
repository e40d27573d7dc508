// Interpolants of linear-arithmetic conflicts from their Farkas proofs.
// The proof of a conflict is a non-negative combination of the asserted
// constraints that sums to a contradiction; the sum of the part that comes
// from A-side constraints is implied by A, contradicts B together with the
// B-side part, and mentions no A-local variable (those cancel in the total
// and the B side has none). The total is recomputed alongside and must be
// a contradiction, so a proof read the wrong way is refused, never turned
// into a wrong interpolant.
// Integer proofs add their own rules: tightened constraints (cuts) keep the
// A part exactly up to a floor over common terms; equality-elimination
// conflicts give congruences over the common variables; branch-and-bound
// lemmas and equality splits are interpolated as valid clauses; internal
// branch-and-bound trees combine their leaves' interpolants like resolution
// on the split literals.
#pragma once

#include "smt/proof/proof.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

namespace trux {

class ExternalProof;
class ProofManager;
class TermManager;
class TheoryEq;
struct Term_;

namespace itp {
class TheoryAtomClassifier;
}

namespace laz {
class LaZEqSubProof;
class LaZInternalBBProof;
class LaZTighteningProof;
} // namespace laz

namespace la {

class LinearTermMapper;

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    // theory_eqs: the interface equalities asserted as constraints, which
    // have no literal in the mapper.
    // use_floor: tightened constraints keep floor terms over common
    // variables; without it they get tightening variables, eliminated by
    // enumerating their values into congruences.
    Interpolator(TermManager *mgr, LinearTermMapper *mapper, const hsh::HashMap<int, TheoryEq *> *theory_eqs = nullptr,
                 bool use_floor = true)
        : mgr(mgr), mapper(mapper), theory_eqs(theory_eqs), use_floor(use_floor)
    {
    }
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p);
    // The exported form of a rational proof ("la-hyp", "la-hyp-eq",
    // "la-comb", "la-neq", "la-spliteq", "la-unit" nodes); null when it holds
    // a node of another kind or a constraint without a literal.
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *root);

    struct Ctx;
    struct NodeSums;

private:
    const Term_ *do_get_interpolant(Ctx &ctx, proof::Proof *root);
    const Term_ *eqsub_interpolant(Ctx &ctx, laz::LaZEqSubProof *p);
    const Term_ *bb_interpolant(Ctx &ctx, laz::LaZInternalBBProof *root);
    void tightening_sums(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res);

    TermManager *mgr;
    LinearTermMapper *mapper;
    const hsh::HashMap<int, TheoryEq *> *theory_eqs;
    bool use_floor;
};

} // namespace la
} // namespace trux
