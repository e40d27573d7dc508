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

#include "ic3smt/ic3smt.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class ParamRegionExtractor;

// "At most k of the literals are true" as one term, by an odd-even merge
// sorting network of disjunctions and conjunctions. The literal of an
// entry t is t, or (with negate) not t.
struct CardManager {
    ModelManager *model;
    const std::vector<const Term_ *> *terms;
    bool negate;

    const Term_ *make_atmost(unsigned int k) const;
    // Output j is true exactly when at least j + 1 inputs are; the input
    // must not be empty.
    static void make_sorting(TermManager *tm, const std::vector<const Term_ *> &input,
                             std::vector<const Term_ *> &output);
    static void make_merge(TermManager *tm, const std::vector<const Term_ *> *a, const std::vector<const Term_ *> *b,
                           std::vector<const Term_ *> *output);
};

// The counterexample filter of a parameter run: extracts the bad region,
// reports it to the caller, excludes it in the engine, and lets the
// counterexample stand only when no initial state is left.
class ParamCexHandler : public IC3Smt::CexFilter {
public:
    // Thrown (with an empty message) when the region callback stops the run.
    class interrupted : public Exception {
    public:
        interrupted() : Exception("", true) {}
    };

    ParamCexHandler(ModelManager *model, OptionsManager *opts);
    ~ParamCexHandler() override;

    void init(const Term_ *property);
    bool operator()(IC3Smt &engine, const Witness &trace) override;
    // Asserts the constraints loaded from an earlier layer in the engine.
    void add_pending_blocked_regions(IC3Smt &engine);
    const Term_ *get_param_region() const;

    const Prover::ParamRegionCallback *region_callback = nullptr;
    std::vector<const Term_ *> pending_regions;  // every exclusion, in order
    const Term_ *final_region = nullptr;
    unsigned num_regions = 0;
    int num_traces = 0;
    double region_time = 0, trace_time = 0, minimization_time = 0;

private:
    void do_add_region(IC3Smt &engine, const Term_ *c);

    ModelManager *model_;
    OptionsManager *opts_;
    std::unique_ptr<ParamRegionExtractor> extractor_;
};

class IC3SmtParam : public Prover {
public:
    // layering l_Undef: layered when both monotonic options are set, with
    // the bound of the options; otherwise as given.
    IC3SmtParam(ModelManager *model, OptionsManager *opts, bool abstract, lbool layering = l_Undef, int atmost = -1);
    ~IC3SmtParam() override;

    lbool prove(int prop_idx) override;
    int counterexample(Witness &trace) override;
    // One clause: the good region.
    bool invariant(Witness &clauses) override;
    void get_stats(Stats &out) const override;
    bool set_param_region_callback(const ParamRegionCallback *cb) override;

    // What a layer hands to the next: its exclusions.
    const std::vector<const Term_ *> &blocked() const { return handler_.pending_regions; }
    void set_blocked(const std::vector<const Term_ *> &b) { handler_.pending_regions = b; }
    void update_stats(const IC3SmtParam &other);

private:
    lbool prove_layered(int prop_idx);

    ModelManager *model_;
    OptionsManager *opts_;
    bool abstract_;
    bool layered_;
    int atmost_;
    ParamCexHandler handler_;
    std::unique_ptr<IC3Smt> core_;
    Stats core_stats_;
    unsigned long layers_ = 0;
};

} // namespace trux::ic3
