// IC3 for purely Boolean models: cubes are literals over the model's
// Boolean state variables, frames hold the cubes blocked at each level (a
// cube is stored once, in the highest frame where it is known blocked; F_i
// is the conjunction of the clauses of frames i and above, F_0 is the
// initial formula), proof obligations are served lowest level first and
// newest first among equals, consecution uses relative induction, blocked
// cubes are generalised by dropping literals (optionally guided by
// counterexamples to generalisation) and pushed forward, and bad cubes are
// shrunk by unsat cores. Liveness properties (p holds from some point on)
// are reduced to safety by absorbing monitors (k-liveness, with a BMC lasso
// search as falsifier) or by liveness to safety.
//
//   prove: init check -> { bad cube -> recursive blocking }* per top frame
//          -> new frame -> propagation -> fixpoint (holds) | cex | limit
#pragma once

#include "ic3smt/ic3core.h"
#include "ic3smt/ic3types.h"

#include <memory>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;

// The clauses a run learnt: the invariant after a proof, else the clauses
// of its last frame. A later run puts them into its frame 1, which is sound
// for the same model: both over-approximate the states reachable in one
// step.
class IC3SatLearntInfo : public Prover::LearntInfo {
public:
    IC3SatLearntInfo *clone() const override { return new IC3SatLearntInfo(*this); }
    Witness clauses;
};

class Unroller;

// The debugging views of the plain engines: a fresh back end (IC3 role,
// model forced) from the factory that get_factory names, the model's
// unrolling, initial formula and transition relation. init makes the
// unroller over the state's model.
class IC3SatDebugger : public IC3Debugger {
public:
    ~IC3SatDebugger() override;
    void init(IC3State *st) override;
    IC3SatSolver *new_satsolver() override;
    const Term_ *at_time(const Term_ *t, int k) override;
    const Term_ *get_init() override;
    const Term_ *get_trans() override;
    // The factory named by ic3core.solver.
    IC3SolverFactory *get_factory() override;

protected:
    Unroller *unroller = nullptr;
};

class IC3Sat : public Prover {
public:
    IC3Sat(ModelManager *model, OptionsManager *opts);
    ~IC3Sat() override;

    lbool prove(int prop_idx) override;
    int counterexample(Witness &trace) override;
    bool invariant(Witness &clauses) override;
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    void get_stats(Stats &out) const override;
    LearntInfo *get_learnt_info() override;
    void set_learnt_info(const LearntInfo *info) override;

    int num_frames() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace trux::ic3
