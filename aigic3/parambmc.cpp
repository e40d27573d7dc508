// Parameter synthesis by BMC: the generic search bound by bound and the
// layering mode over one unrolling.
#include "aigic3/parambmc.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "aigic3/bmcunroll.h"
#include "aigic3/card.h"
#include "aigic3/cnf.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

namespace {
inline int var_of(SatLit l) { return l < 0 ? -l : l; }

void add_time(double& counter, double start) {
    counter += get_cpu_time_sec() - start;
    if (counter < 0) counter = 0;
}
}  // namespace

// ---------------------------------------------------------------- ParamBMC

ParamBMC::ParamBMC(Options opts, Model* m, uint64_t prop, bool layer)
    : BMC(std::move(opts), m, prop), layering(layer) {
    if (max_bound <= 0 || max_bound > options.parambmc_maxdepth) max_bound = options.parambmc_maxdepth;
    if (!options.paramic3_params_list.empty()) {
        std::istringstream in(options.paramic3_params_list);
        int32_t n;
        // Reading stops at the end or at the first token that is not an
        // integer (one out of range included).
        while (in >> n) {
            // No variable has a negative number: refused before a node is made.
            if (n < 0) throw Prover::error("parameter is not a state var");
            Aig v = model->aigmgr().aig_var(n);
            if (!model->is_statevar(v)) throw Prover::error("parameter is not a state var");
            if (model->next_value(v) != v) throw Prover::error("parameter is not a frozen var");
            param_set.insert(v);
        }
        params.assign(param_set.begin(), param_set.end());
        trux::sortimpl::sort(params.data(), params.size(), aig_lt);
    }
}

int ParamBMC::prove() {
    stop_reason = 0;
    if (layering && model->properties()[prop_index].kind == Property::INVARIANT && max_bound >= 0 &&
        options.paramic3_monotonic && options.paramic3_monotonic_layering != 0)
        return do_prove_layering_invar();
    return do_prove_generic();
}

void ParamBMC::prefer_params() {
    for (Aig p : params) {
        SatLit l = unroll->lit(p, 0, true);
        solver->add_preferred(var_of(l), satValue_True);
    }
}

// Every parameter node stands for its time-0 variable, so that a
// constraint over the parameters speaks of the unrolling's own variables.
void ParamBMC::bind_params(CnfConv& conv) {
    for (Aig p : params) conv.set_label(p, unroll->lit(p, 0, true));
}

SatLit ParamBMC::clausify_atmost(CnfConv& conv, unsigned k) {
    std::vector<Aig> L;
    for (Aig p : params) L.push_back(AigManager::aig_not(p));
    return conv.clausify(make_atmost(*model, L, k, false));
}

int ParamBMC::do_prove_generic() {
    double start = get_cpu_time_sec();
    Aig target = AigManager::aig_not(model->prop_formula(prop_index));
    bool liveness = model->properties()[prop_index].kind == Property::LIVENESS;
    reached_depth = 0;
    bool print = true;
    int counter = 0;
    bool mono_pending = options.paramic3_monotonic;
    auto monotonic_setup = [&]() {
        prefer_params();
        int atmost = options.paramic3_monotonic_atmost;
        if (atmost > 0) {
            CnfConv conv(model->aig_manager_ptr(), solver, false, false, false);
            bind_params(conv);
            solver->add_clause(clausify_atmost(conv, (unsigned)atmost));
        }
        mono_pending = false;
    };
    for (;;) {
        if (max_bound > 0 && max_bound < reached_depth) break;
        if (status != 2) break;
        if (reached_depth >= min_bound && verbosity > 0 && print) {
            std::cout << "checking bound " << reached_depth << " [" << num_bad_regions << "]" << std::endl;
            print = false;
        }
        int r = do_prove_step(target, reached_depth, liveness);
        if (r == 2) {
            ++reached_depth;
            print = true;
            if (mono_pending) monotonic_setup();
        } else if (mono_pending) {
            status = 2;
            monotonic_setup();
        } else if (!block_param_region()) {
            extract_cex(reached_depth, liveness);
            break;
        } else if (++counter == 100) {
            counter = 0;
            print = true;
        }
    }
    add_time(prove_time, start);
    return status;
}

bool ParamBMC::block_param_region() {
    blocked.emplace_back();
    std::vector<Aig>& r = blocked.back();
    for (Aig p : params) {
        SatLit l = unroll->lit(p, 0, false);
        if (l == satLit_Undef) continue;
        SatValue v = solver->get_model_value(l);
        if (v == satValue_Undef) continue;
        if (options.paramic3_monotonic) {
            if (v == satValue_False) r.push_back(AigManager::aig_not(p));
        } else {
            r.push_back(v == satValue_True ? p : AigManager::aig_not(p));
        }
    }
    if (verbosity > 1) std::cout << "R: " << aiglist2str(r) << std::endl;
    if (region_callback && !(*region_callback)(r)) {
        stop_reason = 1;
        return false;
    }
    if (r.empty()) {
        stop_reason = 2;
        return false;
    }
    for (Aig& l : r) l = AigManager::aig_not(l);
    ++num_bad_regions;
    status = 2;
    ++cardinalities[(uint32_t)r.size()];
    std::vector<SatLit> c;
    for (Aig l : r) {
        SatLit x = unroll->lit(AigManager::node(l), 0, true);
        c.push_back(AigManager::is_neg(l) ? -x : x);
    }
    solver->add_clause(c);
    return true;
}

// One unrolling up to the maximum bound with "a bad state at some step";
// layer k assumes at most k parameters false. Each frame's transition is
// added before advancing: the relational unrolling ("-bmc-incr-unroll" 1)
// leaves its frames unconnected otherwise, and a latch that stays 0 is then
// free at frame 1, which reports spurious bad regions (a model where
// bad = !p & c with c constant 0).
int ParamBMC::do_prove_layering_invar() {
    double start = get_cpu_time_sec();
    Aig target = AigManager::aig_not(model->prop_formula(prop_index));
    solver->add_clause(unroll->get_init());
    std::vector<SatLit> targets;
    for (int f = 0; f <= max_bound; ++f) {
        targets.push_back(unroll->get_target(target));
        unroll->get_trans();
        unroll->next();
    }
    solver->add_clause(targets);
    prefer_params();
    CnfConv conv(model->aig_manager_ptr(), solver, false, false, false);
    bind_params(conv);
    std::vector<SatLit> assume(1, satLit_Undef);
    int atmost = options.paramic3_monotonic_atmost;
    unsigned limit = atmost > 0 ? (unsigned)atmost : (unsigned)params.size();
    bool stop = false;
    for (unsigned k = 1; k <= limit && !stop; ++k) {
        assume[0] = clausify_atmost(conv, k);
        while (solver->solve(assume)) {
            if (!block_param_region()) {
                stop = true;
                break;
            }
        }
    }
    add_time(prove_time, start);
    return 2;
}

Stats ParamBMC::get_stats() {
    Stats s = BMC::get_stats();
    add_stat(s, "num_bad_regions", num_bad_regions);
    std::string card;
    for (auto [len, count] : cardinalities) {
        if (!card.empty()) card += " ";
        card += std::to_string(len) + ":" + std::to_string(count);
    }
    s.emplace_back("regions_cardinalities", card);
    return s;
}

namespace {
Prover* make_parambmc(const std::string&, const Options& o, Model* m, uint64_t p) {
    return new ParamBMC(o, m, p, false);
}
}  // namespace

void register_parambmc_engines() {
    Prover::set_factory("parambmc", make_parambmc);
}

}  // namespace grendal
