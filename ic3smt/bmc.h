// Bounded engines of the SMT IC3 library: BMC unrolls the model into one
// incremental solver and asks at each bound whether a bad state is
// reachable; k-induction adds, at each depth, the inductive step (k good
// states followed by a bad one from any state) with simple-path
// constraints added lazily for the pairs of steps a spurious step
// counterexample shows equal.
#pragma once

#include "ic3smt/ic3types.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class IC3TruxSolver;
class Unroller;

class BmcProver : public Prover {
public:
    BmcProver(ModelManager *model, OptionsManager *opts);
    ~BmcProver() override;
    lbool prove(int prop_idx) override;
    int counterexample(Witness &trace) override;
    bool invariant(Witness &clauses) override;
    void get_stats(Stats &out) const override;

private:
    ModelManager *model_;
    OptionsManager *opts_;
    std::unique_ptr<IC3TruxSolver> solver_;
    std::unique_ptr<Unroller> unroller_;
    int reached_k_ = -1;
    bool have_cex_ = false;
    double solve_time_ = 0;
};

class KInductionProver : public Prover {
public:
    KInductionProver(ModelManager *model, OptionsManager *opts);
    ~KInductionProver() override;
    lbool prove(int prop_idx) override;
    int counterexample(Witness &trace) override;
    // A k-inductive property comes with no inductive invariant: false.
    bool invariant(Witness &clauses) override;
    void get_stats(Stats &out) const override;

private:
    bool states_are_equal(int i, int j);
    void add_simple_path_constraint(int i, int j);

    ModelManager *model_;
    OptionsManager *opts_;
    std::unique_ptr<IC3TruxSolver> solver_;
    std::unique_ptr<Unroller> unroller_;
    const Term_ *init_label_ = nullptr, *path_label_ = nullptr;
    int k_ = -1;
    bool have_cex_ = false;
    unsigned long num_simple_path_ = 0;
    double solve_init_time_ = 0, solve_step_time_ = 0;
};

// The values of the state variables (and, when inputs is set, the inputs)
// of an unrolled model at a step, as literals over the model's variables.
Cube model_step_values(ModelManager *model, Unroller &u, IC3TruxSolver &solver, int step, bool inputs);

} // namespace trux::ic3
