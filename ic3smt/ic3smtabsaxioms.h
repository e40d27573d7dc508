// The vexil engine (operating mode 1 on every model that is not purely
// Boolean): IC3 with implicit predicate abstraction on the linearized model.
// Non-linear products and transcendental functions become uninterpreted
// functions (a linear over-approximation of the model); an abstract
// counterexample is first refined by predicates, and when the predicate
// refiner finds it feasible, the linearization refiner checks it against the
// non-linear semantics and, when it is spurious there, strengthens the
// linearized model with valid lemmas and the running IC3 with their
// predicates (the frames stay valid). On a linear model the linearization
// does nothing and the engine is IC3 with implicit abstraction.
//
//   prove -> IC3-IA core -> initializer's init: transform property/reset
//            -> linearize -> refine initial states -> base set-up
//          -> IC3-IA { abstract cex -> predicate refinement
//                      -> feasible: linearization refinement
//                         -> spurious: lemmas + predicates, search on
//                         -> real: counterexample }
#pragma once

#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtlive.h"
#include "ic3smt/ic3types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trux::ic3 {

class IC3Smt;
class LinearizationAbstractor;
class LinearizationCexFilter;
class LinearizationRefiner;
class ModelManager;
class OptionsManager;

// What a vexil run learnt: the clauses (the invariant after a proof, else
// the last frame's) and the abstraction predicates.
class IC3SmtAbsLearntInfo : public IC3SatLearntInfo {
public:
    IC3SmtAbsLearntInfo *clone() const override { return new IC3SmtAbsLearntInfo(*this); }
    std::vector<const Term_ *> predicates;
};

// Distinct atoms of a formula: Boolean subterms that are no constant and no
// connective (and, or, not, iff), counted without entering them.
unsigned long count_atoms(TermManager *tm, const Term_ *f);

// The liveness module of the vexil engine's runs over implicit
// abstraction. With a non-linear concrete model every liveness step runs
// as k-liveness (live.mode 2 while it runs, whatever the option says), and
// with live.klive_use_bmc init replaces the BMC falsifier by one over the
// concrete model (with bmc.use_kliveness cleared while it is made), which
// searches lassos there rather than in the linearized model the run works
// on.
class IC3SmtAbsAxiomsLiveHandler : public IC3SmtAbsLiveHandler {
public:
    IC3SmtAbsAxiomsLiveHandler(ModelManager *model, OptionsManager *opts, LiveHost *host, ModelManager *concrete)
        : IC3SmtAbsLiveHandler(model, opts, host), concrete_(concrete)
    {
    }
    using IC3SmtAbsLiveHandler::init;
    void init(int prop_idx) override;
    void operator()() override;
    lbool operator()(const ProofObligation *o) override;
    int operator()(Witness &trace) override;
    // Whether the concrete model has non-linear arithmetic or
    // transcendental functions.
    bool nonlinear() const;

private:
    ModelManager *concrete_;  // not owned
};

// The initializer of the vexil engine's runs. Its init, called by the core
// of a run, sets the proof up on the concrete model: the model
// transformations decided by vexil.max_init_preds, make_simple_property
// and add_initial_reset (transform), the linearization (linearize: the
// linearization abstractor over the concrete model, whose abstract system
// initialises the abstract model, the options adapted to the abstract
// model's theories when asked), the linearization refiner over both with
// its refinement of the initial states, and the run's model made from the
// linearized one; then the base initialisation with the three options
// cleared (the concrete model was transformed already), restored on every
// way out. The refiner is destroyed before the abstractor.
class IC3SmtAbsAxiomsInitializer : public IC3SmtAbsInitializer {
public:
    // What the set-up of a run builds: an invariant run over the
    // linearized model; a liveness run over it (k-liveness with the counter
    // or the k-zeno monitor of the concrete model); a liveness run over
    // the concrete model itself (no linearization).
    enum RunKind { INVARIANT, LIVENESS_LINEARIZED, LIVENESS_CONCRETE };

    IC3SmtAbsAxiomsInitializer(ModelManager *concrete, std::unique_ptr<ModelManager> &abs_model, OptionsManager *opts);
    ~IC3SmtAbsAxiomsInitializer() override;
    // With M = vexil.max_init_preds > 0 a property whose atoms and those
    // of the initial formula exceed M becomes one Boolean state variable,
    // and an initial formula with more than M atoms moves behind a reset
    // state (so that the initial predicates stay few); make_simple_property
    // and add_initial_reset ask for them whatever the counts. A negative M
    // never triggers them.
    void transform(int prop_idx);
    void linearize(int prop_idx, bool set_up_roles);
    void init(IC3State *st) override;
    // Makes the module ready for a new run of the given kind over the
    // given model (filled by init from the linearized system; the
    // concrete model itself for LIVENESS_CONCRETE): the atoms, predicates
    // and labels of an earlier run belong to that run's solver.
    void start_run(RunKind kind, ModelManager *model);

    ModelManager *concrete;  // not owned
    std::unique_ptr<ModelManager> &abs_model;
    OptionsManager *opts;
    // The prover's logger (not owned; null: no messages).
    Logger *logger = nullptr;
    std::unique_ptr<LinearizationAbstractor> lin_abstractor;
    std::unique_ptr<LinearizationRefiner> lin_refiner;
    RunKind run_kind = INVARIANT;
    ModelManager *run_model = nullptr;  // not owned
    // Called by init once the run's model and the linearization refiner
    // are ready, before the base initialisation (the prover links the
    // run's linearization step).
    std::function<void()> linearized;
    // Where the time of the refinement of the initial states goes (the
    // linearization-refinement time).
    double *lin_refinement_time = nullptr;
};

// The linearization step of a run, as the counterexample handler drives
// it: refine checks an abstract trace against the non-linear semantics
// (true: spurious, the refiner then holds new lemmas); strengthen adds
// those lemmas and their predicates to the run.
class LinearizationStep {
public:
    virtual ~LinearizationStep() = default;
    virtual bool refine(IC3Smt &engine, const Witness &trace) = 0;
    virtual void strengthen(IC3Smt &engine) = 0;
};

// The counterexample handler of the vexil engine's runs over implicit
// abstraction. An abstract counterexample that the predicate refinement
// finds feasible goes to the run's linearization step (set by the prover
// for each run with the run's engine: it checks the abstract trace against
// the non-linear semantics and, when it is spurious, strengthens the run
// with lemmas and their predicates, counting the step in
// num_lin_refinements and lin_refinement_time, which only grow). Only a
// counterexample that both refinements leave is real. The trace of a
// non-linear model is the one the linearization refiner found real.
class IC3SmtAbsAxiomsCexHandler : public IC3SmtAbsCexHandler {
public:
    explicit IC3SmtAbsAxiomsCexHandler(IC3SolverFactory *factory) : IC3SmtAbsCexHandler(factory) {}
    using IC3SmtAbsCexHandler::operator();
    bool refine_abstraction(const ProofObligation *o) override;
    int operator()(Witness &trace) override;

    IC3SmtAbsAxiomsInitializer *initializer = nullptr;  // not owned
    IC3Smt *engine = nullptr;                            // the run's
    LinearizationStep *linearization = nullptr;          // the run's
    uint32_t num_lin_refinements = 0;
    double lin_refinement_time = 0;
};

class IC3SmtAbsAxioms : public Prover {
public:
    IC3SmtAbsAxioms(Logger *logger, ModelManager *model, OptionsManager *opts);
    ~IC3SmtAbsAxioms() override;

    lbool prove(int prop_idx) override;
    int get_counterexample_trace(Witness &trace) override;
    bool get_final_invariant(Witness &clauses) override;
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    Stats get_stats() const override;
    void set_search_bound_callback(const SearchBoundCallback *cb) override;
    LearntInfo *get_learnt_info() override;
    void set_learnt_info(LearntInfo *info) override;

    // Whether the concrete model has non-linear arithmetic or transcendental
    // functions (the linearization has something to do).
    bool nonlinear() const;
    // Lemmas the linearization refinement added (initial and transition),
    // and the learnt clauses given to the run and kept by its check.
    unsigned long num_lin_lemmas() const { return init_lemmas_ + trans_lemmas_; }
    unsigned long num_learnt_clauses_given() const { return static_cast<unsigned long>(initial_clauses_.size()); }
    unsigned long num_learnt_clauses_kept() const { return initial_clauses_kept_; }
    // Proofs that went on without the abstraction after a failed predicate
    // refinement.
    unsigned long num_ic3_fallbacks() const { return ic3_fallbacks_; }

private:
    lbool prove_invariant(int prop_idx);
    lbool prove_liveness(int prop_idx);
    bool map_invariant(const Witness &abs_inv);
    // The run's linearization step (over the run's model and the
    // linearization refiner, once the initializer has made them), linked
    // to the counterexample handler.
    void start_linearization_step(bool live);
    lbool prove_without_abstraction(int prop_idx, const Prover::error &e, IC3Smt::CexFilter &filter, bool liveness);

    ModelManager *model_;
    OptionsManager *opts_;
    Logger *logger_;
    // The abstract (linearized) model, and the set-up that makes it and
    // holds the linearization abstractor and refiner.
    std::unique_ptr<ModelManager> abs_model_;
    IC3SmtAbsAxiomsInitializer init_;
    std::unique_ptr<LinearizationAbstractor> &abstractor_ = init_.lin_abstractor;
    std::unique_ptr<LinearizationRefiner> &refiner_ = init_.lin_refiner;
    // The counterexample handler of the abstract runs, linked to the
    // initializer; it keeps the linearization counts.
    IC3SmtAbsAxiomsCexHandler cex_handler_;
    uint32_t &lin_refinements_ = cex_handler_.num_lin_refinements;
    double &lin_refinement_time_ = cex_handler_.lin_refinement_time;
    // The model the IC3 run works on (the linearized one, strengthened by
    // the lemmas), and the run itself; both kept for the witness and the
    // statistics.
    std::unique_ptr<ModelManager> round_;
    std::unique_ptr<LinearizationCexFilter> lin_step_;
    std::unique_ptr<IC3Smt> engine_;
    bool liveness_ = false;
    // A liveness proof on the linearized model (its invariant mapped back).
    bool live_linearized_ = false;
    std::vector<const Term_ *> initial_predicates_;
    Witness initial_clauses_;
    unsigned long initial_clauses_kept_ = 0;
    Witness invariant_;
    Witness trace_;
    bool has_invariant_ = false;
    bool has_trace_ = false;
    unsigned long init_lemmas_ = 0, trans_lemmas_ = 0, lemma_predicates_ = 0;
    unsigned long ic3_fallbacks_ = 0;
};

} // namespace trux::ic3
