#include "smt/euf/eufinterpolator.h"

namespace trux {
namespace euf {

Interpolator::Interpolator(TermManager *m, Solver *s) : mgr(m), solver(s) {}

Interpolator::~Interpolator() {}

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *, EqProof *)
{
    throw error("euf: interpolation not supported");
}

std::pair<proof::Proof *, proof::Proof *> Interpolator::split_mixed_proof(itp::TheoryAtomClassifier *, EqProof *,
                                                                          itp::EqItpMap &)
{
    throw error("euf: proof splitting not supported");
}

} // namespace euf
} // namespace trux
