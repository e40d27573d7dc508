// Under-approximated preimage of a cube at a solver model: the literals of
// the transition relation's atoms and of the primed target, all true in
// the model, imply "transition into the target"; the input and next-state
// variables are then projected away. An equality with a unit coefficient
// (any nonzero one for a real variable) eliminates its variable exactly;
// a real variable without one is eliminated by model-based projection.
// The result holds in the model and every state of it has a transition
// into the target. When a literal is not linear arithmetic over model
// variables, or an integer variable cannot be eliminated exactly, there is
// no result and the caller keeps the model's point.
#pragma once

#include "ic3smt/ic3types.h"

#include <vector>

namespace trux::existelim {
struct LinCons;
}

namespace trux::ic3 {

class ModelManager;
class IC3TruxSolver;

class SmtPreimage {
public:
    explicit SmtPreimage(ModelManager *model);
    // target is over current-state variables; the solver holds a model of
    // (state, input, next state) with the next state in the target.
    bool operator()(IC3TruxSolver &solver, const Cube &target, Cube &out);

    unsigned long num_computed = 0, num_failed = 0;

private:
    bool simplify(IC3TruxSolver &solver, std::vector<existelim::LinCons> &cons);

    ModelManager *model_;
    std::vector<const Term_ *> trans_atoms_;
};

} // namespace trux::ic3
