// Bounded engines of the SMT IC3 library: BMC unrolls the model into one
// incremental solver and asks at each bound whether a bad state is
// reachable; k-induction adds, at each depth, the inductive step (k good
// states followed by a bad one from any state) with simple-path
// constraints added lazily for the pairs of steps a spurious step
// counterexample shows equal.
#pragma once

#include "ic3smt/ic3types.h"
#include "ic3smt/modelmanager.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class OptionsManager;
class IC3TruxSolver;
class SmtAbsRefiner;
class SmtAbstractor;
class Unroller;

// Bounded model checking. Invariant properties (LIVE_OFF): at bound k, is
// a state violating the property reachable in exactly k transitions?
// Liveness properties: LIVE_LASSO searches lassos, paths whose last state
// equals an earlier one (the loop state) with the property false inside
// the loop (and, with k-zeno, time advancing inside it); LIVE_KLIVE only
// measures how far k-liveness gets (the counter bound k rises with every
// violation found) and never reports a counterexample.
//
//   built --initialize--> prepared --step()*--> decided (trace readable)
class BmcProver : public Prover {
public:
    enum LiveMode { LIVE_OFF = 0, LIVE_LASSO = 1, LIVE_KLIVE = 2 };

    BmcProver(ModelManager *model, OptionsManager *opts);
    ~BmcProver() override;

    // Prepares a run for property index (the live mode from its kind and
    // bmc.use_kliveness), or for an explicit formula.
    void initialize(int index);
    void initialize(const Term_ *formula, LiveMode mode, const ModelManager::KLiveData &klive);
    // One more bound: l_False a counterexample of length reached_k, l_True
    // no path of that length exists any more, l_Undef go on.
    lbool step();
    int reached_k() const { return reached_k_; }

    lbool prove(int prop_idx) override;
    // The loop step of a lasso, -1 for a plain trace, -2 for none.
    int counterexample(Witness &trace) override;
    bool invariant(Witness &clauses) override;
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    void get_stats(Stats &out) const override;

private:
    void clear();
    bool use_kzeno() const;
    bool time_shift_invariant();
    void init_liveness();
    void step_liveness();
    const Term_ *extend_k_liveness();
    const Term_ *fresh();
    // The clause of the given Boolean terms, asserted for good.
    void add_clause(std::initializer_list<const Term_ *> lits);
    const Term_ *timed_eq(const Term_ *v, int k);

    ModelManager *model_;
    OptionsManager *opts_;
    std::unique_ptr<IC3TruxSolver> solver_;
    std::unique_ptr<Unroller> unroller_;
    std::vector<TheoryLit> assumptions_;
    const Term_ *prop_ = nullptr;
    const Term_ *trans_ = nullptr;
    LiveMode live_mode_ = LIVE_OFF;
    size_t num_statevars_;
    ModelManager::KLiveData klive_;
    // Lasso search state: each literal is a Boolean term.
    std::vector<const Term_ *> loop_vars_;
    hsh::HashSet<const Term_ *> excluded_vars_;
    std::vector<const Term_ *> loop_selectors_;
    const Term_ *in_loop_ = nullptr, *live_seen_ = nullptr, *sv_seen_ = nullptr, *time_seen_ = nullptr;
    const Term_ *loop_time_var_ = nullptr;
    const Term_ *time_guard_ = nullptr;  // what every loop state satisfies, or null
    hsh::HashMap<const Term_ *, const Term_ *> diverging_lits_;
    std::vector<const Term_ *> diverging_vars_;  // keys of the predicates map, by term id
    int reached_k_ = -1;
    int max_k_;
    // bmc.incremental: the last time step with an observation, and the
    // counterexample read before its bound was backed off.
    int min_k_ = 0;
    Witness cex_;
    int live_reached_k_ = -1;
    bool have_cex_ = false;
    double solve_time_ = 0, prove_time_ = 0;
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
    lbool run(int prop_idx, bool abstraction);
    bool states_are_equal(int i, int j);
    void add_simple_path_constraint(int i, int j);
    // With abstraction: checks the base case's abstract counterexample on
    // the concrete unrolling; true when it was spurious (new predicates).
    bool refine_abstraction();
    // Registers predicates at the steps 0 to k_ and switches the simple-path
    // constraints added so far off.
    void add_new_predicates(const std::vector<const Term_ *> &ps);
    // The predicate p at step t, as the solver's label of it.
    void add_pred_at(const Term_ *p, int t);

    ModelManager *model_;
    OptionsManager *opts_;
    std::unique_ptr<IC3TruxSolver> solver_;
    std::unique_ptr<Unroller> unroller_;
    const Term_ *init_label_ = nullptr, *path_label_ = nullptr;
    int k_ = -1;
    bool have_cex_ = false;
    unsigned long num_simple_path_ = 0;
    unsigned long num_step_timeouts_ = 0;  // step cases left undecided
    double solve_init_time_ = 0, solve_step_time_ = 0;
    // Implicit predicate abstraction (kind.use_abstraction, models that are
    // not purely Boolean): the transition relation over abstract next-state
    // copies, linked to the next state through the predicates.
    bool abstraction_ = false;
    const Term_ *trans_ = nullptr;
    std::unique_ptr<SmtAbstractor> abstractor_;
    std::unique_ptr<SmtAbsRefiner> refiner_;
    std::vector<const Term_ *> predicates_;
    hsh::HashMap<const Term_ *, const Term_ *> pred_labels_;  // timed predicate -> label
    unsigned long num_refinements_ = 0, num_fallbacks_ = 0;
    double refinement_time_ = 0;
    // The step pairs (i << 32 | j) whose simple-path constraint is in force.
    hsh::HashSet<uint64_t> path_pairs_;
};

// The values of the state variables (and, when inputs is set, the inputs)
// of an unrolled model at a step, as literals over the model's variables.
Cube model_step_values(ModelManager *model, Unroller &u, IC3TruxSolver &solver, int step, bool inputs);

} // namespace trux::ic3
