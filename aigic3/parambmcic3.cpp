// Parameter synthesis by BMC followed by IC3.
#include "aigic3/parambmcic3.h"

#include "aigic3/card.h"
#include "aigic3/ic3.h"
#include "aigic3/model.h"
#include "aigic3/parambmc.h"
#include "aigic3/paramic3.h"
#include "base/ScopeGuard.h"

namespace grendal {

ParamBMCIC3::ParamBMCIC3(const Options& opts, Model* m, uint64_t prop)
    : options(opts), model(m), prop_index(prop), bmc_phase(new ParamBMC(opts, m, prop, true)) {
    saved_constraint = model->constraint();
    region_constraint = model->aigmgr().aig_true();
}

ParamBMCIC3::~ParamBMCIC3() {
    delete ic3_phase;
    delete bmc_phase;
}

int ParamBMCIC3::prove() {
    if (region_callback) bmc_phase->set_param_region_callback(region_callback);
    int r = bmc_phase->prove();
    if (r != 2) return r;
    // In layering mode the BMC phase ends with 2 also when it stopped
    // early: a counterexample that fixes no parameter leaves no valuation
    // good, and a stop asked by the callback leaves the answer open. In both
    // cases the last blocked entry is still a region, not a clause, so it
    // must not become part of the region constraint. Read as a clause, a
    // callback that stops at the first region of three monotonic
    // parameters a, b, c with bad = !a | (!b & !c) (region !a) would see
    // the search go on and get "holds" with the clause !a among the
    // blocking clauses, which excludes the good valuation a & b & c.
    if (bmc_phase->get_stop_reason() == 2) return 0;
    if (bmc_phase->get_stop_reason() == 1) return 2;
    ScopeGuard restore{[m = model, c = saved_constraint] { m->set_aiger_constraint(c); }};
    AigManager& A = model->aigmgr();
    std::vector<std::vector<Aig>> clauses;
    bmc_phase->get_final_invariant(&clauses);
    Aig conj = A.aig_true();
    for (const auto& c : clauses) {
        Aig d = A.aig_false();
        for (Aig l : c) d = AigManager::aig_not(A.aig_and(AigManager::aig_not(d), AigManager::aig_not(l)));
        conj = A.aig_and(conj, d);
    }
    model->add_aiger_constraint(conj);
    region_constraint = conj;
    const Aig restricted = model->constraint();
    int atmost = options.paramic3_monotonic_atmost;
    if (atmost >= 0) {
        std::vector<Aig> L;
        for (Aig p : bmc_phase->get_params()) L.push_back(AigManager::aig_not(p));
        model->add_aiger_constraint(make_atmost(*model, L, (unsigned)atmost, false));
    }
    int answer;
    {
        IC3 check(options, model, prop_index);
        answer = check.prove();
    }
    model->set_aiger_constraint(restricted);
    if (answer == 1) return 1;
    if (options.paramic3_monotonic_layering != 0) options.paramic3_monotonic_layering = 2;
    delete ic3_phase;
    ic3_phase = nullptr;
    ic3_phase = new ParamIC3(options, model, prop_index);
    if (region_callback) ic3_phase->set_param_region_callback(region_callback);
    return ic3_phase->prove();
}

int ParamBMCIC3::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (!ic3_phase) return bmc_phase->get_counterexample_trace(out);
    model->add_aiger_constraint(region_constraint);
    int r = ic3_phase->get_counterexample_trace(out);
    model->set_aiger_constraint(saved_constraint);
    return r;
}

bool ParamBMCIC3::get_final_invariant(std::vector<std::vector<Aig>>* out) {
    bool ok = bmc_phase->get_final_invariant(out);
    if (ic3_phase) {
        std::vector<std::vector<Aig>> more;
        if (!ic3_phase->get_final_invariant(&more)) ok = false;
        out->insert(out->end(), more.begin(), more.end());
    }
    return ok;
}

Stats ParamBMCIC3::get_stats() {
    Stats s;
    for (auto& [n, v] : bmc_phase->get_stats()) s.emplace_back("bmc_" + n, v);
    if (ic3_phase)
        for (auto& [n, v] : ic3_phase->get_stats()) s.emplace_back("ic3_" + n, v);
    return s;
}

namespace {
Prover* make_parambmcic3(const std::string&, const Options& o, Model* m, uint64_t p) {
    return new ParamBMCIC3(o, m, p);
}
}  // namespace

void register_parambmcic3_engine() { Prover::set_factory("parambmcic3", make_parambmcic3); }

}  // namespace grendal
