// Parameter synthesis by BMC and IC3 ("parambmcic3"): ParamBMC up to its
// bound blocks the regions with short counterexamples; a plain IC3 run then
// asks whether the property holds for every valuation left open, and when
// it does not, ParamIC3 computes the remaining regions on the model
// restricted to those valuations. The model's constraint is changed only
// inside prove() and get_counterexample_trace() and restored before they
// return.
#pragma once

#include <cstdint>
#include <vector>

#include "aigic3/opts.h"
#include "aigic3/prover.h"

namespace grendal {

class Model;
class ParamBMC;
class ParamIC3;

class ParamBMCIC3 : public Prover {
public:
    ParamBMCIC3(const Options& opts, Model* model, uint64_t prop);
    ~ParamBMCIC3() override;
    ParamBMCIC3(const ParamBMCIC3&) = delete;
    ParamBMCIC3& operator=(const ParamBMCIC3&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_param_region_callback(ParamRegionCallback* cb) override {
        region_callback = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override;

private:
    Options options;
    Model* model;
    uint64_t prop_index;
    ParamBMC* bmc_phase;
    ParamIC3* ic3_phase = nullptr;
    Aig saved_constraint;
    Aig region_constraint;
    ParamRegionCallback* region_callback = nullptr;
};

void register_parambmcic3_engine();

}  // namespace grendal
