// Parameter synthesis by BMC ("parambmc"): every counterexample fixes the
// parameters (latches that never change); that valuation, restricted to the
// false parameters in monotonic mode, is a bad region. It is handed to the
// region callback, blocked by a clause at time 0, and the same bound is
// searched again until no counterexample remains, then the next bound. The
// blocking clauses, in the order found, are the final invariant: the
// valuations that survive every bound checked. The engine never proves.
//
// The layering mode (monotonic parameters, used by "parambmcic3") searches
// one unrolling up to the maximum bound with at most k false parameters for
// k = 1, 2, ...
#pragma once

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "aigic3/bmc.h"

namespace grendal {

class ParamBMC : public BMC {
public:
    ParamBMC(Options opts, Model* model, uint64_t prop, bool layering);
    ~ParamBMC() override {}

    int prove() override;
    Stats get_stats() override;
    bool set_param_region_callback(ParamRegionCallback* cb) override {
        region_callback = cb;
        return true;
    }
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override {
        *out = blocked;
        return true;
    }

    const std::vector<Aig>& get_params() const { return params; }
    // Why the last search stopped early: 0 it did not, 1 the callback asked
    // for it, 2 a counterexample that fixes no parameter.
    int get_stop_reason() const { return stop_reason; }

private:
    int do_prove_generic();
    int do_prove_layering_invar();
    bool block_param_region();
    void prefer_params();
    // The root literal, in the engine's solver, of at most k parameters false.
    SatLit clausify_atmost(CnfConv& conv, unsigned k);
    void bind_params(CnfConv& conv);

    std::unordered_set<Aig> param_set;
    std::vector<Aig> params;
    std::vector<std::vector<Aig>> blocked;
    uint64_t num_bad_regions = 0;
    ParamRegionCallback* region_callback = nullptr;
    bool layering;
    std::map<uint32_t, uint32_t> cardinalities;
    int stop_reason = 0;
};

void register_parambmc_engines();

}  // namespace grendal
