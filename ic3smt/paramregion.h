// Parameter regions of counterexamples. For a counterexample of IC3 (its
// trace of cubes from an initial state to a bad one) the extractor finds a
// set of parameter valuations that all have a counterexample, the bad
// region, and returns its negation, the constraint that excludes it. The
// good region is the conjunction of every constraint returned so far; the
// final region is the good region, minimised on request.
//
// Three ways to a bad region:
//  - Boolean parameters (or none): the cube of the parameter literals of
//    the trace's first state (in monotonic mode only its false
//    parameters); the constraint is a clause;
//  - other parameters, from the first cube: the projection of the cube
//    onto the parameters (one Fourier-Motzkin elimination of its literals
//    when it has no disequality, the full elimination otherwise);
//  - other parameters, from the trace: the initial formula in the good
//    region, the transition relation unrolled along the trace (at most
//    ic3param.param_blktrace_maxlen steps) and the target, with the
//    trace's Boolean values fixed, projected by enumerating its models
//    under a budget of simplex pivots (ic3param.param_blktrace_maxpiv).
// The trace projection is kept exact: integer variables to eliminate go to
// the full elimination instead of Fourier-Motzkin, term if-then-else
// expressions are named by fresh constants first, and a projection that
// still holds an eliminated variable gives no region.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <vector>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class Unroller;

class ParamRegionExtractor {
public:
    ParamRegionExtractor(ModelManager *model, OptionsManager *opts);
    ~ParamRegionExtractor();
    ParamRegionExtractor(const ParamRegionExtractor &) = delete;
    ParamRegionExtractor &operator=(const ParamRegionExtractor &) = delete;

    // The property checked and the model's parameters; with monotonic
    // parameters every parameter must be Boolean ("non-Boolean parameters
    // incompatible with monotonic option").
    void initialize(const Term_ *property, const std::vector<const Term_ *> &params);
    // The constraint excluding the bad region behind the trace: the false
    // term when every valuation is bad, null when none could be computed.
    // use_cube: the trace is concrete and every state of its first cube
    // reaches the bad states (the concrete engine), so the first cube
    // stands for the trace; otherwise (implicit abstraction) only the
    // whole trace is known to be real.
    const Term_ *extract_region(const Witness &trace, bool use_cube);
    // raw: the conjunction of the constraints returned so far. Otherwise
    // the final region: with ic3param.param_minreg and non-Boolean
    // parameters the good region restricted to the valuations that have
    // an initial state, projected onto the parameters; with Boolean
    // parameters the conjunction of the clauses that no other clause
    // subsumes. Cached until the next constraint.
    const Term_ *get_region(bool raw);
    bool bool_params() const { return bool_params_; }

    const Term_ *get_init() const;
    const Term_ *get_trans() const;
    const Term_ *cube2term(const Cube &c) const;
    const Term_ *get_timed(const Term_ *t, int k);
    // Appends the uninterpreted constants of t not yet in out, in visiting
    // order.
    void get_vars(const Term_ *t, std::vector<const Term_ *> &out);

    // The three extractions (see above) and the projection behind the
    // third; each null when it cannot give a region.
    const Term_ *extract_sat_region(const Witness &trace);
    const Term_ *extract_smt_region(const Cube &cube);
    const Term_ *extract_smt_region(const Witness &trace);
    const Term_ *do_exist_elim(const Term_ *f, const std::vector<const Term_ *> &elim);

private:
    void add_constraint(const Term_ *c);
    // The variables of t that are no parameters (at step 0 when timed),
    // sorted by term id.
    std::vector<const Term_ *> vars_to_eliminate(const Term_ *t, const hsh::HashSet<const Term_ *> &keep);

    ModelManager *model_;
    OptionsManager *opts_;
    TermManager *tm_;
    std::unique_ptr<Unroller> unroller_;
    hsh::HashSet<const Term_ *> params_;
    std::vector<const Term_ *> param_list_;
    std::vector<const Term_ *> vars_;
    std::vector<TheoryLit> fm_lits_;
    std::vector<TheoryLit> fm_result_;
    const Term_ *property_ = nullptr;
    const Term_ *good_region_;
    const Term_ *min_region_ = nullptr;
    bool bool_params_ = false;
    bool monotonic_;
    // Boolean mode: every blocking clause, in cube order.
    std::vector<FrameCube> clauses_;
};

} // namespace trux::ic3
