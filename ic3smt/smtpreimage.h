// Under-approximated preimage of a cube at a solver model: the literals of
// the transition relation's atoms and of the primed target, all true in
// the model, imply "transition into the target"; the input and next-state
// variables are then projected away. An equality with a unit coefficient
// (any nonzero one for a real variable) eliminates its variable exactly;
// a real variable without one is eliminated by model-based projection, and
// from the first integer variable without one on, the rest by model-based
// projection over the integers (bounds and the congruences of the model's
// residues).
// The result holds in the model and every state of it has a transition
// into the target. A Boolean input or next-state variable is an atom of
// its own, so its literal is simply dropped. When a literal is not linear
// arithmetic over model
// variables, or a projection is no cube over the state, there is no
// result and the caller keeps the model's point.
//
// Options (section ic3smt): preimage_use_vts off, on a model without
// integer arithmetic, eliminates the real variables without a defining
// equality by exact Fourier-Motzkin elimination instead (a larger cube
// around the model), given up, for the model's point, once the pairs of
// bounds it combines exceed preimage_qelim_maxpivots (negative: no limit);
// preimage_diseq_mode 1 fixes the eliminated variables of a disequality
// that also mentions a state variable to their model values, 0 and 2 keep
// the strict inequality that holds in the model (a disequality is never
// dropped: that could make the cube reach states outside the target).
// preimage_split_eq is read by the engine, which splits the equalities of
// a preimage into two bounds.
#pragma once

#include "ic3smt/ic3types.h"

#include <vector>

namespace trux::existelim {
struct LinCons;
}

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class IC3TruxSolver;

class SmtPreimage {
public:
    SmtPreimage(ModelManager *model, OptionsManager *opts);
    // target is over current-state variables; the solver holds a model of
    // (state, input, next state) with the next state in the target.
    bool operator()(IC3TruxSolver &solver, const Cube &target, Cube &out);
    // A formula over current and next-state variables that every
    // transition satisfies besides the model's transition relation (its
    // atoms take part in every later preimage).
    void add_constraint(const Term_ *f);

    unsigned long num_computed = 0, num_failed = 0;

private:
    bool simplify(IC3TruxSolver &solver, std::vector<existelim::LinCons> &cons);
    // Each disequality as the strict inequality that holds in the model.
    bool strict_disequalities(IC3TruxSolver &solver, std::vector<existelim::LinCons> &cons);
    // Mode 1: the eliminated variables of each disequality over a state
    // variable fixed to their model values.
    bool fix_disequality_vars(IC3TruxSolver &solver, std::vector<existelim::LinCons> &cons);
    // The model-based projection of the conjunction cons onto the state
    // (vars eliminated): out is keep followed by its literals.
    bool project_integers(IC3TruxSolver &solver, std::vector<existelim::LinCons> &cons,
                          const std::vector<const Term_ *> &vars, const Cube &keep, Cube &out);

    ModelManager *model_;
    bool use_fm_ = false;
    int diseq_mode_ = 0;
    int64_t max_pivots_ = 1000;
    // The atoms of the transition relation and of the added constraints,
    // collected again when the model's transition relation has changed
    // (constraints added to the model after this preimage was made).
    void collect_atoms();
    const Term_ *trans_ = nullptr;
    std::vector<const Term_ *> constraints_;
    std::vector<const Term_ *> trans_atoms_;
};

} // namespace trux::ic3
