// Parameter synthesis over the SMT IC3 engines: for which values of the
// model's parameters (state variables that never change) the invariant
// property holds. IC3 runs with a counterexample filter that turns every
// counterexample into a bad parameter region, reports it, and excludes it
// for good; IC3 then goes on. A proof under the exclusions gives the good
// region (the conjunction of the exclusions) as the final invariant's one
// literal; when no initial state is left, no valuation is good (l_False).
//
// Monotonic parameters (Boolean, true favourable) may bound the number of
// false parameters (the property is weakened to "at most k false implies
// P") and may be solved in layers k = 1, 2, ..., each a separate run that
// starts from the exclusions of the previous one, until the last layer's
// invariant proves the full property inside the region.
#pragma once

#include "ic3smt/ic3core.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class ParamRegionExtractor;

// "At most k of the literals are true" as one term, by an odd-even merge
// sorting network of disjunctions and conjunctions. The literal counted
// for an input is the input with negate ORed into its sign bit: with
// negate 1 every input counts as the negation of its atom, whatever its
// own sign; with 0 as the literal itself.
struct CardManager {
    ModelManager *model;
    const std::vector<TheoryLit> *lits;
    unsigned long negate;  // 0 or 1

    const Term_ *make_atmost(unsigned int k) const;
    // Output j is true exactly when at least j + 1 inputs are; the input
    // must not be empty.
    static void make_sorting(TermManager *tm, const std::vector<const Term_ *> &input,
                             std::vector<const Term_ *> &output);
    static void make_merge(TermManager *tm, const std::vector<const Term_ *> *a, const std::vector<const Term_ *> *b,
                           std::vector<const Term_ *> *output);
};

// What a parameter run hands to the next layer: its clauses (the IC3
// invariant after a proof, else the clauses of the last frame), with
// implicit abstraction its predicates, and every blocked-region
// constraint.
class IC3SmtParamLearntInfo : public IC3SmtAbsLearntInfo {
public:
    IC3SmtParamLearntInfo *clone() const override { return new IC3SmtParamLearntInfo(*this); }
    std::vector<const Term_ *> blocked;
};

// The counterexample filter of a parameter run: extracts the bad region,
// reports it to the caller, excludes it in the engine, and lets the
// counterexample stand only when no initial state is left.
class ParamCexHandler : public IC3Smt::CexFilter, public IC3Module {
public:
    // Thrown (with an empty message) when the region callback stops the run.
    class interrupted : public Exception {
    public:
        interrupted() : Exception("", true) {}
    };

    ParamCexHandler(ModelManager *model, OptionsManager *opts);
    ~ParamCexHandler() override;

    // Called when IC3 starts a proof: stores the state and makes the
    // region extractor over the property at the state's index (the one in
    // force for this run) and the model's parameters.
    void init(IC3State *st) override;
    // The counterexample at the top of the queue: true when it is real (no
    // parameter value is left), false when its bad region was blocked and
    // IC3 goes on (the queue emptied or its top dropped, as flush_queue
    // says).
    using IC3Smt::CexFilter::operator();
    bool operator()(IC3Smt &engine, ProofObligationQueue &queue) override;
    // ic3param.param_blk_preg_qflush: the whole obligation queue goes after
    // a blocked region, else only its top.
    bool flush_queue() const override;
    // Blocks the bad region of the obligation's trace (from its first cube
    // with the concrete engine), respectively of the whole trace; the first
    // of the pair says whether initial states remain, the second is the
    // time spent so far in blocking of that kind.
    std::pair<bool, double> block_bad_parameter_region(IC3Smt &engine, const ProofObligation *po);
    std::pair<bool, double> block_bad_parameter_trace(IC3Smt &engine, const ProofObligation *po);
    // Appends the cube of the obligation and of each one along its
    // successor links: from the one at frame 0 to the one at the bad
    // states.
    void get_trace(const ProofObligation *po, Witness &out) const;
    // Asserts the constraints loaded from an earlier layer in the engine.
    void add_pending_blocked_regions(IC3Smt &engine);
    // The same in the engine the handler is connected to (none: nothing).
    void add_pending_blocked_regions();
    // The extractor's region and the time spent in minimisation so far.
    std::pair<const Term_ *, double> get_param_region();

    const Prover::ParamRegionCallback *region_callback = nullptr;
    // The engine of the run (not owned), connected by the prover.
    IC3Smt *engine = nullptr;
    // Concrete runs: the prover's cube generaliser and initializer (not
    // owned; else null). Each blocked region is blocked in the
    // generaliser's solver too, and its atoms join the initializer's, so
    // that the frames' models are read on them.
    IC3SmtParamCubeGeneralizer *generalizer = nullptr;
    IC3SmtInitializer *initializer = nullptr;
    // The prover's logger (not owned; null: no messages).
    Logger *logger = nullptr;
    std::vector<const Term_ *> pending_regions;  // every exclusion, in order
    unsigned num_regions = 0;
    int num_traces = 0;
    double region_time = 0, trace_time = 0, minimization_time = 0;

private:
    void do_add_region(IC3Smt &engine, const Term_ *c);
    // Reports a bad region (false: the caller stops the run) and blocks it.
    void report_and_add(IC3Smt &engine, const Term_ *c);

protected:
    ModelManager *model_;
    OptionsManager *opts_;

private:
    std::unique_ptr<ParamRegionExtractor> extractor_;
};

// The counterexample handler of concrete parameter runs (mode 2).
class IC3SmtParamCexHandler : public ParamCexHandler {
public:
    using ParamCexHandler::ParamCexHandler;

    // The region of a layered run that succeeded (written by the layered
    // prover); null until then.
    const Term_ *final_region = nullptr;
};

// The counterexample handler of parameter runs over implicit abstraction
// (mode 3). Parameters must be Boolean; with vexil.abstract_bool_vars they
// are initial predicates of the abstraction. The engine's abstraction
// handler sees each counterexample first: a spurious one is refined there
// and never reaches this filter.
class IC3SmtAbsParamCexHandler : public IC3SmtParamCexHandler {
public:
    using IC3SmtParamCexHandler::IC3SmtParamCexHandler;
    void init(IC3State *st) override;
};

// The initializer of a parameter run: the engine's encoding; then, with
// monotonic parameters, the favourable value true of each Boolean
// parameter (in the model's order) is what the solver tries first; then
// the exclusions loaded from an earlier layer are asserted again.
class IC3SmtParamInitializer : public IC3SmtAbsInitializer {
public:
    // The counterexample handler is initialised first, so that what it
    // gives the run (the parameters as initial predicates) is there when
    // the abstraction is set up.
    void init(IC3State *st) override;
    void operator()() override;

    ParamCexHandler *cex_handler = nullptr;  // not owned
};

// With implicit abstraction, binding the initializer to a run also makes
// the abstraction start from the model as it is: no limit on the initial
// predicates, no initial reset state, no simple property. The options stay
// so after the run.
class IC3SmtAbsParamInitializer : public IC3SmtParamInitializer {
public:
    void init(IC3State *st) override;
};

// Appends the parameter figures to the frame line: " [regions/traces<bound>]",
// the trace count only with ic3param.param_blk_ptrace, the bound only when
// there is one (atmost >= 0); the line is flushed and left open. Without a
// counterexample handler nothing is written.
template <class H>
class IC3SmtParamProgressPrinter : public IC3ProgressPrinter {
public:
    void operator()(Logger &line) override;

    const H *cex_handler = nullptr;  // not owned
    int atmost = -1;
};

// Parameter synthesis over concrete IC3 (mode 2); IC3SmtAbsParam is the
// same prover with the modules of implicit predicate abstraction (mode 3,
// Boolean parameters).
class IC3SmtParam : public Prover {
public:
    // layering l_Undef: layered when both monotonic options are set, with
    // the bound of the options; otherwise as given.
    IC3SmtParam(Logger *logger, ModelManager *model, OptionsManager *opts, lbool layering = l_Undef, int atmost = -1);
    ~IC3SmtParam() override;

    lbool prove(int prop_idx) override;
    int get_counterexample_trace(Witness &trace) override;
    // One clause: the good region.
    bool get_final_invariant(Witness &clauses) override;
    Stats get_stats() const override;
    bool set_param_region_callback(const ParamRegionCallback *cb) override;

    // What a layer hands to the next (a new record, owned by the caller),
    // and its loading into a prover before its run (the caller keeps the
    // record).
    IC3SmtParamLearntInfo *get_param_learnt_info() const;
    void set_param_learnt_info(const IC3SmtParamLearntInfo *info);
    // Adds the other prover's counters to this one's.
    void update_stats(const IC3SmtParam &other);
    // Layered: the layers run, and the clauses that they took over from
    // the layer before.
    unsigned long num_layers() const { return layers_; }
    unsigned long num_learnt_clauses_kept() const { return learnt_clauses_kept_; }

protected:
    // The prover of a derived class, which binds its own modules
    // (bind_modules) in its constructor.
    struct DerivedModules {};
    IC3SmtParam(Logger *logger, ModelManager *model, OptionsManager *opts, lbool layering, int atmost, DerivedModules);
    // The modules of the mode handed to each run's engine: the
    // initializer, the counterexample handler and the engine's module
    // slots; the initializer and the printer get the handler.
    void bind_modules(IC3SmtParamInitializer *initializer, IC3SmtParamCexHandler *handler,
                      const IC3Smt::Modules &modules);
    // The run's engine goes first (it works with the modules).
    void release() { core_.reset(); }

private:
    friend struct LayeredParamSolver;
    // A prover of the same mode for one layer.
    IC3SmtParam *new_layer(int atmost) const;
    void set_layering(lbool layering, int atmost);

    ModelManager *model_;
    OptionsManager *opts_;
    Logger *logger_;
    bool abstract_;
    bool layered_ = false;
    int atmost_ = -1;
    // The mode 2 modules (concrete runs): the initializer, the extractor
    // and model generaliser of the SMT engine, the interpolating cube
    // generaliser, whose generaliser also blocks every bad region, and the
    // counterexample handler. Made by the mode 2 constructor only.
    struct ConcreteModules {
        explicit ConcreteModules(ModelManager *model, OptionsManager *opts);
        IC3SmtParamInitializer initializer;
        IC3SmtModelExtractor extractor;
        IC3SmtModelGeneralizer model_gen;
        IC3SmtParamCubeGeneralizer cube_gen;
        IC3SmtParamCexHandler handler;
    };
    std::unique_ptr<ConcreteModules> concrete_;
    // The modules of the runs (those of the mode, not owned here), handed
    // to the engine, which is built for each run and goes first.
    IC3SmtParamCexHandler *handler_ = nullptr;
    IC3SmtParamInitializer *initializer_ = nullptr;
    IC3Smt::Modules modules_;
    // Semantic subsumption by ic3smt.cube_semsub.
    IC3SmtCubeBlocker cube_blocker_;
    IC3SmtParamProgressPrinter<ParamCexHandler> printer_;
    std::unique_ptr<IC3Smt> core_;
    Witness initial_clauses_;
    std::vector<const Term_ *> initial_predicates_;
    unsigned long layers_ = 0;
    // Layered: the clauses that the layers took over from the layer before,
    // and the engine's statistics summed over the layers.
    unsigned long learnt_clauses_kept_ = 0;
    Stats layer_stats_;
};

// Parameter synthesis over implicit predicate abstraction (mode 3), with
// the modules of the abstraction: its initializer (which starts from the
// model as it is), model extractor and generaliser, the Boolean cube
// generaliser and the abstraction's parameter counterexample handler.
class IC3SmtAbsParam : public IC3SmtParam {
public:
    IC3SmtAbsParam(Logger *logger, ModelManager *model, OptionsManager *opts, lbool layering = l_Undef,
                   int atmost = -1);
    ~IC3SmtAbsParam() override;

private:
    IC3SmtAbsParamInitializer initializer_;
    IC3SmtAbsModelExtractor extractor_;
    IC3SmtAbsModelGeneralizer model_gen_;
    IC3SatCubeGeneralizer cube_gen_;
    IC3SmtAbsParamCexHandler handler_;
};

} // namespace trux::ic3
