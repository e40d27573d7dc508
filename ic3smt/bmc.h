// Bounded model checking of the SMT IC3 library: the model is unrolled into
// one incremental solver, and each bound asks whether a bad state (or, for a
// liveness property, a lasso) is reachable in exactly that many
// transitions.
#pragma once

#include "ic3smt/ic3types.h"
#include "ic3smt/modelmanager.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class OptionsManager;
class IC3LabelledSolver;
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

    BmcProver(Logger *logger, ModelManager *model, OptionsManager *opts);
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
    int get_counterexample_trace(Witness &trace) override;
    bool get_final_invariant(Witness &clauses) override;
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    Stats get_stats() const override;

private:
    void clear();
    // The trace of the current model up to bound k: the loop step of a
    // lasso, -1 for a plain trace, -2 when the lasso does not close.
    int read_trace(Witness &trace, int k);
    double clock() const;
    bool use_kzeno() const;
    bool time_shift_invariant();
    void init_liveness();
    void step_liveness();
    const Term_ *extend_k_liveness();
    const Term_ *fresh();
    // The clause of the given Boolean terms, asserted for good.
    void add_clause(std::initializer_list<const Term_ *> lits);
    const Term_ *timed_eq(const Term_ *v, int k);
    // The iff of a and b for Booleans, their equality otherwise.
    const Term_ *make_equal(const Term_ *a, const Term_ *b) const;

    ModelManager *model_;
    OptionsManager *opts_;
    Logger *logger_;
    std::unique_ptr<IC3LabelledSolver> solver_;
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
    int cex_loop_ = -1;
    int live_reached_k_ = -1;
    bool have_cex_ = false;
    double solve_time_ = 0, prove_time_ = 0;
    double clock_start_ = 0;
};

// The values of the state variables (and, when inputs is set, the inputs)
// of an unrolled model at a step, as literals over the model's variables.
Cube model_step_values(ModelManager *model, Unroller &u, IC3LabelledSolver &solver, int step, bool inputs);

// The uninterpreted-function applications a trace reports: those of the
// transition relation (by term id), and those that only the initial
// formula has (reported at step 0).
struct TraceFunctionTerms {
    explicit TraceFunctionTerms(ModelManager *model);
    std::vector<const Term_ *> init_only, trans;
};
// Appends "application = value" at a step for each term with a value; with
// evaluate the arguments are replaced by their values at that step, else
// the application is reported as written in the model.
void add_function_values(ModelManager *model, Unroller &u, IC3LabelledSolver &solver, const std::vector<const Term_ *> &terms,
                         int step, bool evaluate, Cube &out);

} // namespace trux::ic3
