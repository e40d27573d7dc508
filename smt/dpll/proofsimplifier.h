// Shrinks a resolution proof of the empty clause by pivot recycling with
// intersection of safe literals: a node's safe literals are those resolved
// away below it on every path to the root; a resolution whose pivot
// literal is already safe does not need the premise that brings the
// complementary literal, so that edge is cut. The proof is then rebuilt
// bottom-up over the remaining premises as binary resolution chains,
// dropping every step whose premise no longer holds the pivot. The result
// proves the same clause or a sub-clause (the empty clause for a root).
#pragma once

#include "smt/dpll/proof.h"

namespace trux {
namespace proof {

class ProofSimplifier {
public:
    // The simplified proof, with one reference for the caller (the input
    // itself, with one more reference, when nothing can be cut or it is
    // not a resolution chain).
    Proof *simplify(Proof *p);
};

} // namespace proof
} // namespace trux
