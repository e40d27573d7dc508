/*
 * Releases the references a proof node holds when it is destroyed: clauses through destroy, and
 * nested proofs through the shared release function.
 */
#include "smt/dpll/dpllproof.h"

namespace trux {
namespace dpll {
namespace proof {

ClauseHyp::~ClauseHyp()
{
    clause->destroy();
}

BooleanResolutionChain::~BooleanResolutionChain()
{
    trux::proof::release(start_);
    for (auto &s : steps_)
        trux::proof::release(s.second);
}

TheoryLemma::~TheoryLemma()
{
    clause->destroy();
    trux::proof::release(theory_proof);
}

} // namespace proof
} // namespace dpll
} // namespace trux
