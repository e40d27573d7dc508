// Parameter regions of counterexamples. For a counterexample of IC3 (its
// trace of cubes from an initial state to a bad one) the extractor finds a
// set of parameter valuations that all have a counterexample, the bad
// region, and returns its negation, the constraint that excludes it. The
// good region is the conjunction of every constraint returned so far.
//
// A bad region is the projection of one model of a formula F onto the
// parameters: F is the initial formula with the first cube (every state of
// which reaches the bad states), or the whole trace unrolled; the model's
// atom cube implies F, and its projection eliminates Boolean state
// variables by dropping their literals and real ones by Fourier-Motzkin,
// both exactly. Where that is not possible (integer or non-arithmetic
// state terms), the parameter point of the model is the region. Either way
// every valuation of the region is bad, and the region holds the model's
// own valuation, which is not yet excluded: the good region shrinks at
// every call, and with finitely many valuations the synthesis ends.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <vector>

namespace trux {
class Configuration;
}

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
    // term when every valuation is bad, null when none could be computed
    // (the trace is not feasible under the good region). use_cube: from
    // the first cube (only sound when every state of it reaches the bad
    // states, as for the concrete IC3 engine); else from the whole trace.
    const Term_ *extract_region(const Witness &trace, bool use_cube);
    // The conjunction of the constraints returned so far.
    const Term_ *get_region() const { return good_region_; }
    // Conjoins a constraint known from elsewhere (an earlier layer).
    void restrict_region(const Term_ *c);
    bool bool_params() const { return bool_params_; }

    const Term_ *cube2term(const Cube &c) const;

private:
    ModelManager *model_;
    OptionsManager *opts_;
    TermManager *tm_;
    std::unique_ptr<Unroller> unroller_;
    std::vector<const Term_ *> params_;
    const Term_ *property_ = nullptr;
    const Term_ *good_region_;
    bool bool_params_ = false;
    bool monotonic_;
};

// A formula over the kept constants that holds in some model of phi and
// implies "exists the other constants. phi": the projection of the model's
// atom cube when it is exact, else the kept constants' values in the model.
// With monotonic set (Boolean kept constants, true favourable) only the
// false kept constants of the projection's model are kept. Null when phi
// is unsatisfiable.
// The check runs with the given solver configuration (the solver defaults
// when none), model generation on and top-level propagation off.
const Term_ *project_one_model(TermManager *tm, const Term_ *phi, const std::vector<const Term_ *> &keep,
                               bool monotonic, const Configuration *base = nullptr);

} // namespace trux::ic3
