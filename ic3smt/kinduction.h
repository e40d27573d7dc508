// K-induction over the model's unrolling: at each depth k the base case (a
// path of k transitions from an initial state to a bad state) and then the
// inductive step (k consecutive good states followed by a bad one, from any
// state) are asked of one incremental solver, which differ only in the
// assumption of the initial formula's label or of its negation. Simple-path
// constraints are added lazily, for the pairs of steps that a step
// counterexample shows equal. With kind.use_abstraction (a model that is not
// purely Boolean) the transition relation is its implicit predicate
// abstraction, and spurious base-case counterexamples are refined away.
//
//   built --initialize--> depth 0 --step()*--> decided (trace readable)
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class IC3LabelledSolver;
class ModelManager;
class OptionsManager;
class SmtAbsRefiner;
class SmtAbstractor;
class Unroller;

class KInductionProver : public Prover {
public:
    KInductionProver(Logger *logger, ModelManager *model, OptionsManager *opts);
    ~KInductionProver() override;

    // Every call starts afresh; the bound is bmc.max_k (0: none).
    lbool prove(int prop_idx) override;
    int get_counterexample_trace(Witness &trace) override;
    // A k-inductive property comes with no inductive invariant: true with
    // the list left empty (the abstraction's predicates are none either).
    bool get_final_invariant(Witness &clauses) override;
    Stats get_stats() const override;

    void initialize(int prop_idx);
    // One depth: l_False a counterexample of length k, l_True the property
    // is k-inductive, l_Undef on to the next depth (or, when
    // base_undecided(), the end of the search without a verdict).
    lbool step();
    bool base_undecided() const { return base_undecided_; }
    int reached_k() const { return k_; }

private:
    void clear();
    bool states_are_equal(int i, int j);
    void add_simple_path_constraint(int i, int j);
    // With abstraction: checks the base case's abstract counterexample on
    // the concrete unrolling; true when it was spurious (new predicates).
    bool refine_abstraction();
    // Registers predicates at the steps 0 to k and switches the simple-path
    // constraints added so far off.
    void add_new_predicates(const std::vector<const Term_ *> &ps);
    // The solver's label of p at step t, tied to it for good.
    void add_pred_label(const Term_ *p, int t);
    // The link of p's next-state copy with its abstraction, at step t.
    void add_pred_link(const Term_ *p, int t);
    double clock() const;

    ModelManager *model_;
    OptionsManager *opts_;
    Logger *logger_;
    std::unique_ptr<IC3LabelledSolver> solver_;
    std::unique_ptr<Unroller> unroller_;
    std::unique_ptr<SmtAbstractor> abstractor_;
    std::unique_ptr<SmtAbsRefiner> refiner_;
    std::vector<TheoryLit> assumptions_;  // of the current solve call
    int prop_index_ = -1;
    const Term_ *prop_ = nullptr;
    // The transition relation of the run (abstracted with abstraction).
    const Term_ *trans_ = nullptr;
    const Term_ *init_label_ = nullptr;
    // Labels assumed in every query; the last one labels the simple-path
    // constraints in force. All are retired (their complements asserted)
    // when predicates arrive.
    std::vector<const Term_ *> base_labels_;
    // The pairs of steps (i << 32 | j) whose simple-path constraint is in
    // force under the last base label: a pair is constrained once.
    hsh::HashSet<uint64_t> constrained_pairs_;
    std::vector<const Term_ *> predicates_;
    hsh::HashMap<const Term_ *, const Term_ *> pred_labels_;  // timed predicate -> label
    bool abstraction_ = false;
    bool have_cex_ = false;
    bool base_undecided_ = false;
    bool step_gave_up_ = false;  // a step case the theory could not decide
    // The model has transcendental functions: each check has a time limit.
    bool transcendental_ = false;
    static constexpr double transcendental_check_seconds = 0.5;
    int k_ = -1;
    unsigned long num_simple_path_ = 0, num_refinements_ = 0;
    double solve_init_time_ = 0, solve_step_time_ = 0, refinement_time_ = 0, prove_time_ = 0;
    double clock_start_ = 0;
};

} // namespace trux::ic3
